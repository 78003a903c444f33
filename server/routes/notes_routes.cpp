/*
 * Keeps an account's notes in SQLite and serves listing, counting, adding, replacing and deleting
 * them. A handler checks the request first, then calls caller(), which makes the tables and the
 * demo account's starter notes if needed and gives the account id. The statements on notes are
 * bound to that id, so a note of another account looks like one that does not exist. Changes run
 * inside a WriteTransaction, and a stored note is read back before it is answered through
 * note_json().
 */
#include "server/routes/notes_routes.h"

#include "server/accounts.h"
#include "server/database.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/write_transaction.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>

#include <optional>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// Run through ensure_tables() by each request that reaches caller(), hence IF NOT EXISTS
// throughout. The index fits the listing: one account, ordered by updated_at.
const char* const SCHEMA[] = {
    R"(CREATE TABLE IF NOT EXISTS notes (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         security_id INTEGER,
         title TEXT NOT NULL,
         body TEXT NOT NULL,
         created_at TEXT NOT NULL,
         updated_at TEXT NOT NULL
       ))",
    R"(CREATE INDEX IF NOT EXISTS notes_by_account ON notes (account_id, updated_at))",
    R"(CREATE TABLE IF NOT EXISTS notes_seeds (
         account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
         seeded_at TEXT NOT NULL
       ))",
};

// Rows are sorted by this text, which works because its fields have fixed widths and run from year
// to second. The Z is a plain letter in the pattern, so the clock has to give UTC.
QString now_text() { return server_clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")); }

// Characters as a reader counts them: code points, not UTF-16 units.
qsizetype char_count(const QString& text) { return text.toUcs4().size(); }

struct Note {
    qint64 id = 0;
    std::optional<qint64> security_id;
    QString title, body, updated_at;
};

// Checked input from read_input(): the title is trimmed, the body is kept as sent, and an empty
// security_id means a note on no security.
struct NoteInput {
    QString title, body;
    std::optional<qint64> security_id;
};

// Reads and checks a note body; the refusal's detail otherwise.
std::optional<NoteInput> read_input(const Json& body, QString* detail)
{
    auto refuse = [&](const QString& why) -> std::optional<NoteInput> {
        *detail = why;
        return std::nullopt;
    };
    NoteInput in;
    const auto title = text_member(body, "title");
    if (!title) return refuse(QStringLiteral("title must be text"));
    // Trimmed before the checks, so a line break at either end is dropped, while one inside the
    // title is refused as a control character.
    in.title = title->trimmed();
    if (in.title.isEmpty()) return refuse(QStringLiteral("a note needs a title"));
    if (char_count(in.title) > notes::MAX_TITLE_CHARS)
        return refuse(QStringLiteral("title is longer than %1 characters").arg(notes::MAX_TITLE_CHARS));
    for (QChar c : in.title)
        if (c.category() == QChar::Other_Control) return refuse(QStringLiteral("title holds a control character"));
    // A missing or null body is an empty note, not an error.
    const auto text = body.find("body");
    if (text == body.end() || text->is_null()) {
        in.body.clear();
    } else if (text->is_string()) {
        in.body = QString::fromStdString(text->get<std::string>());
    } else {
        return refuse(QStringLiteral("body must be text"));
    }
    if (char_count(in.body) > notes::MAX_BODY_CHARS)
        return refuse(QStringLiteral("body is longer than %1 characters").arg(notes::MAX_BODY_CHARS));
    // Unlike the title, the body may hold line breaks, tabs and carriage returns.
    for (QChar c : in.body)
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t') &&
            c != QLatin1Char('\r'))
            return refuse(QStringLiteral("body holds a control character"));
    const auto security = body.find("security_id");
    if (security != body.end() && !security->is_null()) {
        // The type test has to come first, because get() throws on a value that is not a number.
        // "1001" as text and 1001.0 are both refused.
        if (!security->is_number_integer() || !find_security(security->get<qint64>()))
            return refuse(QStringLiteral("security_id must be a known security or null"));
        in.security_id = security->get<qint64>();
    }
    return in;
}

Json note_json(const Note& n)
{
    Json j = Json::object();
    j["id"] = n.id;
    j["title"] = to_std(n.title);
    j["body"] = to_std(n.body);
    j["updated_at"] = to_std(n.updated_at);
    // If the stored id is no longer a known security, the note is still shown, with security null.
    const Security* s = n.security_id ? find_security(*n.security_id) : nullptr;
    if (s) {
        Json sec = Json::object();
        sec["id"] = s->id;
        sec["symbol"] = to_std(s->symbol);
        sec["ticker"] = to_std(s->ticker);
        sec["exchange"] = to_std(s->exchange);
        j["security"] = std::move(sec);
    } else {
        j["security"] = nullptr;
    }
    j["preview"] = to_std(notes::preview_of(n.body));
    j["chars"] = char_count(n.body);
    return j;
}

// Reads by position, so COLUMNS and these numbers must change together. The query must stand on a
// row.
Note note_of(const QSqlQuery& q)
{
    Note n;
    n.id = q.value(0).toLongLong();
    // A NULL would read as 0 and turn a note without a security into one on security 0.
    if (!q.value(1).isNull()) n.security_id = q.value(1).toLongLong();
    n.title = q.value(2).toString();
    n.body = q.value(3).toString();
    n.updated_at = q.value(4).toString();
    return n;
}

const QString COLUMNS = QStringLiteral("id, security_id, title, body, updated_at");

// Nothing returned has two meanings: *failed is set on a database error and left untouched when
// the account has no such note, so the caller must start it at false.
std::optional<Note> load_one(const QSqlDatabase& db, qint64 account_id, qint64 id, bool* failed)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM notes WHERE id = ? AND account_id = ?").arg(COLUMNS));
    q.addBindValue(id);
    q.addBindValue(account_id);
    if (!q.exec()) {
        *failed = true;
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return note_of(q);
}

std::optional<qint64> insert(QSqlDatabase& db, qint64 account_id, const NoteInput& in, const QString& stamp)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO notes (account_id, security_id, title, body, created_at, updated_at) "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(account_id);
    // A typed null variant binds as SQL NULL. The same stamp goes into created_at and updated_at.
    q.addBindValue(in.security_id ? QVariant(*in.security_id) : QVariant(QMetaType::fromType<qint64>()));
    q.addBindValue(in.title);
    q.addBindValue(in.body);
    q.addBindValue(stamp);
    q.addBindValue(stamp);
    if (!q.exec()) return std::nullopt;
    return q.lastInsertId().toLongLong();
}

// The demo account's starter notes, made on its first read (once).
bool seed_demo(QSqlDatabase db, qint64 account_id)
{
    const std::optional<Account> account = find_account_by_id(db, account_id);
    if (!account || account->email != DEMO_EMAIL) return true;
    {
        // The block ends this query before the write transaction opens, so no SELECT is still
        // active on the connection then.
        QSqlQuery seen(db);
        seen.prepare(QStringLiteral("SELECT 1 FROM notes_seeds WHERE account_id = ?"));
        seen.addBindValue(account_id);
        if (!seen.exec()) return false;
        if (seen.next()) return true;
    }
    WriteTransaction tx(db);
    if (!tx.open()) return false;
    QSqlQuery mark(db);
    // The mark and the notes share one transaction: after a rollback neither is there and the next
    // request tries again. account_id is the primary key, so an existing mark is ignored and
    // affects no row.
    mark.prepare(QStringLiteral("INSERT OR IGNORE INTO notes_seeds (account_id, seeded_at) VALUES (?, ?)"));
    mark.addBindValue(account_id);
    mark.addBindValue(now_text());
    if (!mark.exec()) {
        tx.rollback();
        return false;
    }
    if (mark.numRowsAffected() != 1) {  // another request seeded them first
        tx.rollback();
        return true;
    }
    struct Seed {
        std::optional<qint64> security_id;
        const char* title;
        const char* body;
        int days_ago;
    };
    const Seed seeds[] = {
        {1001, "Equinor: gas price leverage",
         "## Thesis\nEuropean gas prices drive **most** of the upside; every 10 EUR/MWh is roughly a quarter of "
         "free cash flow.\n\n- watch the Troll output guidance\n- capex peaks next year\n",
         40},
        {1001, "Equinor Q3 read-across", "Dividend kept, buyback *raised*. Refining margins weaker than guided.\n", 12},
        {2001, "Apple services mix", "Services now carry close to half of gross profit.\n\n> margin floor holds while "
                                     "the installed base grows\n",
         5},
        {std::nullopt, "Theme: Nordic banks and rates",
         "# Rates\nNet interest margins peak a quarter after the policy rate does.\n\n1. DNB\n2. Storebrand\n", 2},
    };
    const QDateTime now = server_clock::now();
    for (const Seed& s : seeds) {
        const NoteInput in{QString::fromUtf8(s.title), QString::fromUtf8(s.body), s.security_id};
        // Backdated, so the list opens with the note from 2 days ago and ends with the one from
        // 40.
        const QString stamp = now.addDays(-s.days_ago).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
        if (!insert(db, account_id, in, stamp)) {
            tx.rollback();
            return false;
        }
    }
    return tx.commit();
}

HttpResponse failed() { return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the notes")); }
HttpResponse no_note() { return error_response(HttpStatus::NotFound, QStringLiteral("no such note")); }
HttpResponse refuse(const QString& detail) { return error_response(HttpStatus::UnprocessableEntity, detail); }

// The caller's account once the tables are there and the demo's starters made; none on a
// database failure.
std::optional<qint64> caller(const ServerContext& ctx, const ServerContext::Call& c)
{
    const QSqlDatabase db = ctx.db();
    if (!ensure_tables(db, SCHEMA) || !seed_demo(db, c.session->account_id)) return std::nullopt;
    return c.session->account_id;
}

// *refusal is written only when nothing is returned. Either the request is no JSON object or
// read_input() gave a reason.
std::optional<NoteInput> checked_body(const ServerContext::Call& c, HttpResponse* refusal)
{
    const std::optional<Json> body = json_object_body(c.request);
    if (!body) {
        *refusal = refuse(QStringLiteral("a JSON object is required"));
        return std::nullopt;
    }
    QString detail;
    std::optional<NoteInput> in = read_input(*body, &detail);
    if (!in) *refusal = refuse(detail);
    return in;
}

// A LIKE pattern that matches `text` anywhere, with the pattern characters escaped by "\".
QString like_anywhere(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('%');
    for (QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('%');
    return out;
}

// The statement must give a single number, and binds must follow the order of its question marks.
// Nothing is returned on failure, so a count of 0 stays distinct from an error.
std::optional<qint64> count_of(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : binds) q.addBindValue(v);
    if (!q.exec() || !q.next()) return std::nullopt;
    return q.value(0).toLongLong();
}

// Bad parameters are refused before the database is touched. `matched` counts all notes that fit
// the filters, even beyond the limit; `total` counts those of the account without filters.
HttpResponse list_notes(const ServerContext& ctx, const ServerContext::Call& c)
{
    int limit = notes::MAX_LIMIT;
    if (const auto text = query_param(c.request, QStringLiteral("limit"))) {
        const auto n = parse_id(text->trimmed());
        if (!n || *n < 1 || *n > notes::MAX_LIMIT)
            return refuse(QStringLiteral("limit must be a whole number from 1 to %1").arg(notes::MAX_LIMIT));
        // Safe to narrow only after the range check above.
        limit = int(*n);
    }
    std::optional<qint64> security;
    // Only the form is checked: an id of no known security gives an empty list, not a refusal.
    if (const auto text = query_param(c.request, QStringLiteral("security_id"))) {
        security = parse_id(text->trimmed());
        if (!security) return refuse(QStringLiteral("security_id must be a security id"));
    }
    QString search = query_param(c.request, QStringLiteral("q")).value_or(QString()).trimmed();
    if (char_count(search) > notes::MAX_QUERY_CHARS)
        return refuse(QStringLiteral("the search is longer than %1 characters").arg(notes::MAX_QUERY_CHARS));
    const auto account = caller(ctx, c);
    if (!account) return failed();
    const QSqlDatabase db = ctx.db();

    // Condition and values grow together: each added question mark needs its value appended in the
    // same order. Request text goes into binds and never into the SQL. The count and the listing
    // below share both.
    QString where = QStringLiteral("account_id = ?");
    QVariantList binds{*account};
    if (security) {
        where += QStringLiteral(" AND security_id = ?");
        binds << *security;
    }
    // A blank search sets no filter. SQLite's LIKE by default ignores case for ASCII letters only,
    // so "Å" does not find "å".
    if (!search.isEmpty()) {
        where += QStringLiteral(" AND (title LIKE ? ESCAPE '\\' OR body LIKE ? ESCAPE '\\')");
        binds << like_anywhere(search) << like_anywhere(search);
    }
    const auto matched = count_of(db, QStringLiteral("SELECT COUNT(*) FROM notes WHERE ") + where, binds);
    const auto total = count_of(db, QStringLiteral("SELECT COUNT(*) FROM notes WHERE account_id = ?"), {*account});
    if (!matched || !total) return failed();
    QSqlQuery q(db);
    // The id settles the order of notes changed within the same second, newest first.
    q.prepare(QStringLiteral("SELECT %1 FROM notes WHERE %2 ORDER BY updated_at DESC, id DESC LIMIT ?").arg(COLUMNS, where));
    for (const QVariant& v : binds) q.addBindValue(v);
    // The limit is the last question mark, so it is bound after the filters.
    q.addBindValue(limit);
    if (!q.exec()) return failed();
    Json list = Json::array();
    while (q.next()) list.push_back(note_json(note_of(q)));
    Json out = Json::object();
    out["notes"] = std::move(list);
    out["matched"] = *matched;
    out["total"] = *total;
    return json_response(out);
}

// Lists only securities that have notes, by rising id; notes on no security are counted apart as
// `unattached`.
HttpResponse note_counts(const ServerContext& ctx, const ServerContext::Call& c)
{
    const auto account = caller(ctx, c);
    if (!account) return failed();
    const QSqlDatabase db = ctx.db();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT security_id, COUNT(*) FROM notes WHERE account_id = ? AND security_id IS NOT NULL "
                             "GROUP BY security_id ORDER BY security_id"));
    q.addBindValue(*account);
    if (!q.exec()) return failed();
    Json counts = Json::array();
    while (q.next()) {
        Json e = Json::object();
        e["security_id"] = q.value(0).toLongLong();
        e["notes"] = q.value(1).toLongLong();
        counts.push_back(std::move(e));
    }
    const auto total = count_of(db, QStringLiteral("SELECT COUNT(*) FROM notes WHERE account_id = ?"), {*account});
    const auto unattached =
        count_of(db, QStringLiteral("SELECT COUNT(*) FROM notes WHERE account_id = ? AND security_id IS NULL"), {*account});
    if (!total || !unattached) return failed();
    Json out = Json::object();
    out["counts"] = std::move(counts);
    out["total"] = *total;
    out["unattached"] = *unattached;
    return json_response(out);
}

// The handlers keep a reference to ctx, so it must live as long as the routes do.
void register_notes_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/notes"), A::Bearer, [&ctx](const ServerContext::Call& c) { return list_notes(ctx, c); });
    ctx.route(M::Get, QStringLiteral("/v1/notes/counts"), A::Bearer,
              [&ctx](const ServerContext::Call& c) { return note_counts(ctx, c); });
    ctx.route(M::Post, QStringLiteral("/v1/notes"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        HttpResponse refusal = failed();
        const std::optional<NoteInput> in = checked_body(c, &refusal);
        if (!in) return refusal;
        const auto account = caller(ctx, c);
        if (!account) return failed();
        QSqlDatabase db = ctx.db();
        WriteTransaction tx(db);
        if (!tx.open()) return failed();
        // Counted inside the transaction that also inserts. Counted earlier, two requests at once
        // could both see the last free place and go over the limit.
        const auto held = count_of(db, QStringLiteral("SELECT COUNT(*) FROM notes WHERE account_id = ?"), {*account});
        if (!held) {
            tx.rollback();
            return failed();
        }
        if (*held >= notes::MAX_NOTES) {
            tx.rollback();
            return refuse(QStringLiteral("at most %1 notes per account").arg(notes::MAX_NOTES));
        }
        const auto id = insert(db, *account, *in, now_text());
        // Without an id the commit is not tried, and the rollback undoes what was begun.
        if (!id || !tx.commit()) {
            tx.rollback();
            return failed();
        }
        bool broken = false;
        const auto stored = load_one(db, *account, *id, &broken);
        if (!stored) return failed();
        return json_response(note_json(*stored), HttpStatus::Created);
    });
    // Replaces the whole note: a body left out becomes empty and a security_id left out detaches
    // the security. created_at stays, and the new updated_at moves the note to the top of the
    // list.
    ctx.route(M::Put, QStringLiteral("/v1/notes/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return no_note();
        HttpResponse refusal = failed();
        const std::optional<NoteInput> in = checked_body(c, &refusal);
        if (!in) return refusal;
        const auto account = caller(ctx, c);
        if (!account) return failed();
        const QSqlDatabase db = ctx.db();
        // Prepared and bound before the write's turn: the turn is held for the write alone.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE notes SET security_id = ?, title = ?, body = ?, updated_at = ? "
                                 "WHERE id = ? AND account_id = ?"));
        q.addBindValue(in->security_id ? QVariant(*in->security_id) : QVariant(QMetaType::fromType<qint64>()));
        q.addBindValue(in->title);
        q.addBindValue(in->body);
        q.addBindValue(now_text());
        q.addBindValue(*id);
        q.addBindValue(*account);
        WriteTransaction tx(db);
        if (!tx.open()) return failed();
        if (!q.exec()) return failed();
        // No row fits when the id is unknown or belongs to another account, and both give the same
        // 404. SQLite counts matched rows, so saving unchanged text still gives 1.
        if (q.numRowsAffected() != 1) return no_note();
        if (!tx.commit()) return failed();
        bool broken = false;
        const auto stored = load_one(db, *account, *id, &broken);
        // The read comes after the commit, so another request may have deleted the note by then;
        // that is a 404, a failed query a 500.
        if (!stored) return broken ? failed() : no_note();
        return json_response(note_json(*stored));
    });
    // A second delete of the same note affects no row and answers 404. Success is reported only
    // once the commit has gone through.
    ctx.route(M::Delete, QStringLiteral("/v1/notes/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return no_note();
        const auto account = caller(ctx, c);
        if (!account) return failed();
        const QSqlDatabase db = ctx.db();
        WriteTransaction tx(db);
        if (!tx.open()) return failed();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM notes WHERE id = ? AND account_id = ?"));
        q.addBindValue(*id);
        q.addBindValue(*account);
        if (!q.exec()) return failed();
        if (q.numRowsAffected() != 1) return no_note();
        return tx.commit() ? no_content() : failed();
    });
}

const RouteRegistrar registrar("notes", register_notes_routes);

}  // namespace

namespace notes {

// The first line that is not blank, with its Markdown marks: a body starting "## Thesis" previews
// as "## Thesis". An empty or blank body gives an empty string.
QString preview_of(const QString& body)
{
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        // Measured and cut in code points, so a character made of two UTF-16 units is not split.
        const QList<uint> points = trimmed.toUcs4();
        if (points.size() <= PREVIEW_CHARS) return trimmed;
        // One place is kept for the ellipsis, so the result is exactly PREVIEW_CHARS long. The
        // cast is between two 32-bit unsigned types.
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), PREVIEW_CHARS - 1) +
               QStringLiteral("…");
    }
    return QString();
}

}  // namespace notes
