/*
 * Keeps each account's alert rules in SQL and answers the list, add, change and remove requests
 * for them. A rule pairs a target with a comparison and a threshold; read_rule builds one from a
 * request body, and alerts::evaluate measures its target as of a given moment. No timer runs here:
 * reading the list is what triggers sweep, which measures due rules at the latest hourly moment
 * and stores the outcome before the answer is built. The list then measures each rule again as of
 * now, so its current value and its fired stamp can come from different moments. Handlers call
 * caller first among their database steps, since it makes the tables and the demo rules that the
 * later queries rely on.
 */
#include "server/routes/alerts_routes.h"

#include "server/accounts.h"
#include "server/database.h"
#include "server/company_reports.h"
#include "server/economic_calendar.h"
#include "server/macro_catalogue.h"
#include "server/market_data.h"
#include "server/news_feed.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/routes/screener_routes.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/write_transaction.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;
using alerts::Reading;
using alerts::Rule;

// Limits on what a request may store. Text lengths are compared with QString::size(), which counts
// UTF-16 units, so a character outside the basic plane counts as two. The news window tops out at
// 168 hours, which is seven days.
constexpr int MAX_RULES = 200;
constexpr int MAX_NAME = 80;
constexpr int MAX_NOTE = 500;
constexpr int MAX_QUERY = 200;
constexpr int MAX_EVENT = 120;
constexpr int MAX_WINDOW_HOURS = 168;
constexpr double MAX_THRESHOLD = 1e15;

// The accepted kinds, also joined into the refusal message in this order. A new kind needs a
// branch in read_rule and in alerts::evaluate too: without the first its target members are
// dropped, and without the second it has no reading and so cannot fire.
const QStringList KINDS = {QStringLiteral("price"), QStringLiteral("metric"), QStringLiteral("macro"),
                           QStringLiteral("news"), QStringLiteral("earnings"), QStringLiteral("econ")};

// Handed to ensure_tables by caller before each handler's own queries, so every statement has to
// be harmless when repeated, hence IF NOT EXISTS. AUTOINCREMENT keeps the id of a deleted rule
// from being given to a later one, so an old id held by a client finds nothing instead of a
// stranger. The cascades act only on a connection with foreign key enforcement switched on.
// alert_seeds remembers that an account got its starter rules even after it has deleted them all.
const char* const SCHEMA[] = {
    R"(CREATE TABLE IF NOT EXISTS alert_rules (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         name TEXT NOT NULL,
         kind TEXT NOT NULL,
         op TEXT NOT NULL,
         threshold TEXT NOT NULL,
         one_shot INTEGER NOT NULL,
         enabled INTEGER NOT NULL,
         note TEXT,
         field TEXT,
         security_id INTEGER,
         macro_key TEXT,
         news_query TEXT,
         window_hours INTEGER,
         econ_country TEXT NOT NULL DEFAULT '',
         econ_event TEXT NOT NULL DEFAULT '',
         last_fired_at TEXT,
         last_swept_at TEXT,
         created_at TEXT NOT NULL
       ))",
    R"(CREATE INDEX IF NOT EXISTS alert_rules_account ON alert_rules (account_id, id))",
    R"(CREATE TABLE IF NOT EXISTS alert_seeds (
         account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
         seeded_at TEXT NOT NULL
       ))",
};

// Times are stored as ISO text with whole seconds; sweep parses created_at and last_swept_at back
// with the same format, so the two must change together.
QString now_text() { return server_clock::now().toString(Qt::ISODate); }

// Line breaks and tabs are in this category as well, so names, notes and search texts stay on one
// line. Callers trim first, which means a trailing newline is dropped and only one inside the text
// is refused.
bool has_control(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The threshold as decimal text: a sign, up to fifteen digits and six decimals; a JSON number
// is taken when it is finite and written the same way.
std::optional<QString> threshold_text(const Json& value)
{
    // A digit is required on at least one side of the point: "5." and ".5" pass, "." and "1e3" do
    // not. A string with seven decimals fails here, whereas a JSON number with seven was already
    // rounded to six.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d{1,15}(\\.\\d{0,6})?|\\.\\d{1,6})$"));
    QString text;
    if (value.is_string()) {
        text = QString::fromStdString(value.get<std::string>()).trimmed();
    } else if (value.is_number_integer()) {
        text = QString::fromStdString(value.dump());
    } else if (value.is_number_float()) {
        const double v = value.get<double>();
        if (!std::isfinite(v)) return std::nullopt;
        // Fixed notation keeps an exponent out of the text, which the pattern would refuse. The
        // loop then strips padding only while a point is present, so 2.5 goes from "2.500000" to
        // "2.5", and 100.0 goes from "100.000000" through "100." to "100" with its own zeros
        // intact.
        text = QString::number(v, 'f', 6);
        while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
            text.chop(1);
    } else {
        return std::nullopt;
    }
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > MAX_THRESHOLD) return std::nullopt;
    return text;
}

// A member that is absent or null reads as none; `*bad` is set when it holds another type.
std::optional<QString> optional_text(const Json& body, const char* key, bool* bad)
{
    // Text that is blank after trimming also reads as none, so a client can clear a member with ""
    // as well as with null.
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        *bad = true;
        return std::nullopt;
    }
    const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Builds a rule from a whole body and stops at the first problem, leaving the reason in `*detail`
// for the 422 answer. Both adding and changing go through it, so a change has to send the full
// rule: leaving out note clears the note, and leaving out enabled is refused. The id and the time
// stamps are not read from the body.
std::optional<Rule> read_rule(const Json& body, QString* detail)
{
    auto refuse = [&](const QString& why) -> std::optional<Rule> {
        *detail = why;
        return std::nullopt;
    };
    Rule r;
    const auto name = text_member(body, "name");
    if (!name || name->trimmed().isEmpty()) return refuse(QStringLiteral("name must not be blank"));
    r.name = name->trimmed();
    if (r.name.size() > MAX_NAME) return refuse(QStringLiteral("name is longer than %1 characters").arg(MAX_NAME));
    if (has_control(r.name)) return refuse(QStringLiteral("name holds a control character"));
    const auto kind = text_member(body, "kind");
    if (!kind || !KINDS.contains(*kind)) return refuse(QStringLiteral("kind must be one of %1").arg(KINDS.join(QStringLiteral(", "))));
    r.kind = *kind;
    const auto op = text_member(body, "op");
    if (!op || (*op != QLatin1String("gt") && *op != QLatin1String("lt"))) return refuse(QStringLiteral("op must be gt or lt"));
    r.op = *op;
    const auto t = body.find("threshold");
    const std::optional<QString> threshold = t == body.end() ? std::nullopt : threshold_text(*t);
    if (!threshold) return refuse(QStringLiteral("threshold must be a decimal number (at most 6 decimals)"));
    r.threshold = *threshold;
    // Neither flag has a default. The type is checked here because get<bool>() further down throws
    // on any other JSON type.
    for (const char* key : {"one_shot", "enabled"}) {
        const auto b = body.find(key);
        if (b == body.end() || !b->is_boolean()) return refuse(QStringLiteral("%1 must be true or false").arg(QLatin1String(key)));
    }
    r.one_shot = body.at("one_shot").get<bool>();
    r.enabled = body.at("enabled").get<bool>();
    // One flag serves all the optional_text calls below: nothing resets it, but each call that can
    // set it is followed by a check that returns.
    bool bad = false;
    r.note = optional_text(body, "note", &bad);
    if (bad) return refuse(QStringLiteral("note must be text or null"));
    if (r.note && (r.note->size() > MAX_NOTE || has_control(*r.note)))
        return refuse(QStringLiteral("note must be at most %1 characters of plain text").arg(MAX_NOTE));

    // The target members of the kind; the others are stored as null.
    std::optional<qint64> security_id;
    // An id that is present must be known whatever the kind, even where the kind does not keep it.
    // A macro rule with an unknown security_id is therefore refused, while one with a known id is
    // accepted and stored without it. The integer test comes first because get<qint64>() throws on
    // text.
    if (const auto s = body.find("security_id"); s != body.end() && !s->is_null()) {
        if (!s->is_number_integer() || !find_security(s->get<qint64>()))
            return refuse(QStringLiteral("security_id must be a known security"));
        security_id = s->get<qint64>();
    }
    // Only the type is tested at this point, for every kind. Which names are allowed depends on
    // the kind and is settled in its branch.
    const std::optional<QString> field = optional_text(body, "field", &bad);
    if (bad) return refuse(QStringLiteral("field must be text or null"));
    if (r.kind == QLatin1String("price") || r.kind == QLatin1String("metric") || r.kind == QLatin1String("earnings")) {
        if (!security_id) return refuse(QStringLiteral("a %1 rule needs a security").arg(r.kind));
        r.security_id = security_id;
    }
    if (r.kind == QLatin1String("price")) {
        if (!field || (*field != QLatin1String("close") && *field != QLatin1String("change_pct")))
            return refuse(QStringLiteral("a price rule watches close or change_pct"));
        r.field = field;
    } else if (r.kind == QLatin1String("metric")) {
        if (!field || !screener::is_field(*field)) return refuse(QStringLiteral("field must be one of the screener fields"));
        r.field = field;
    } else if (r.kind == QLatin1String("macro")) {
        const std::optional<QString> key = optional_text(body, "macro_key", &bad);
        if (bad || !key || !find_macro_series(*key)) return refuse(QStringLiteral("macro_key must be a catalogue series"));
        r.macro_key = key;
    } else if (r.kind == QLatin1String("news")) {
        // A news rule may have a security, a text or both, so the security is optional here,
        // unlike in the three kinds above. With neither there would be nothing to narrow the feed
        // by, and the rule is refused.
        r.security_id = security_id;
        r.news_query = optional_text(body, "news_query", &bad);
        if (bad) return refuse(QStringLiteral("news_query must be text or null"));
        if (r.news_query && (r.news_query->size() > MAX_QUERY || has_control(*r.news_query)))
            return refuse(QStringLiteral("news_query must be at most %1 characters of plain text").arg(MAX_QUERY));
        if (!r.security_id && !r.news_query) return refuse(QStringLiteral("a news rule needs a security or a text"));
        const auto w = body.find("window_hours");
        // The range is tested on the 64-bit value before it is narrowed to int below; 4294967297
        // narrowed first would turn into 1 and pass.
        if (w == body.end() || !w->is_number_integer() || w->get<qint64>() < 1 || w->get<qint64>() > MAX_WINDOW_HOURS)
            return refuse(QStringLiteral("window_hours must be a whole number from 1 to %1").arg(MAX_WINDOW_HOURS));
        r.window_hours = int(w->get<qint64>());
    } else if (r.kind == QLatin1String("econ")) {
        const std::optional<QString> country = optional_text(body, "econ_country", &bad);
        // The country must equal a calendar entry exactly, including case. The event name is not
        // looked up, so a name that matches no release is accepted and simply gives no reading in
        // econ_reading.
        if (bad || !country || !std::count(economic_calendar::countries().begin(), economic_calendar::countries().end(), *country))
            return refuse(QStringLiteral("econ_country must be one of %1")
                              .arg(QStringList(economic_calendar::countries().begin(), economic_calendar::countries().end())
                                       .join(QStringLiteral(", "))));
        r.econ_country = *country;
        const std::optional<QString> event = optional_text(body, "econ_event", &bad);
        if (bad || !event || event->size() > MAX_EVENT || has_control(*event))
            return refuse(QStringLiteral("econ_event must be a release name of at most %1 characters").arg(MAX_EVENT));
        r.econ_event = *event;
        if (!field || (*field != QLatin1String("std_surprise") && *field != QLatin1String("surprise")))
            return refuse(QStringLiteral("an econ rule measures std_surprise or surprise"));
        r.field = field;
    }
    return r;
}

// ---- evaluation ----

// A metric of one security from the screener's nightly snapshot: the one listing of the
// security's exchange that has the field; none when the snapshot has no value for it.
std::optional<Reading> metric_reading(const Security& s, const QString& field, const QDateTime& now)
{
    // The screener answers with rows that pass filters, so a bound far below any real figure is
    // used to ask for every listing that has a number in the field. Asking for the field as a
    // column as well brings the figure back in the row.
    const Json body{{"filters", Json::array({Json{{"field", to_std(field)}, {"op", "gte"}, {"value", -1e300}}})},
                    {"exchanges", Json::array({to_std(s.exchange)})},
                    {"columns", Json::array({to_std(field)})},
                    {"limit", screener::MAX_LIMIT}};
    QString error;
    const std::optional<Json> answer = screener::screen(body, now.date(), &error);
    if (!answer) return std::nullopt;
    for (const Json& row : answer->value("results", Json::array())) {
        // Rows are matched by ticker alone, which is enough because the request was already
        // narrowed to the security's own exchange; the same ticker may stand for another company
        // elsewhere.
        if (row.value("ticker", std::string()) != to_std(s.ticker)) continue;
        const auto values = row.find("values");
        if (values == row.end() || !values->is_object()) return std::nullopt;
        const auto v = values->find(to_std(field));
        if (v == values->end()) return std::nullopt;
        // The figure may come as a number or as decimal text, and both are accepted. Text that
        // does not parse, or a value that is not finite, gives no reading at all, so it cannot be
        // mistaken for zero and set off an lt rule.
        std::optional<double> value;
        if (v->is_number()) value = v->get<double>();
        else if (v->is_string()) {
            bool ok = false;
            const double d = QString::fromStdString(v->get<std::string>()).toDouble(&ok);
            if (ok) value = d;
        }
        if (!value || !std::isfinite(*value)) return std::nullopt;
        return Reading{*value, QStringLiteral("snapshot"), QString::fromStdString(row.value("asof", std::string()))};
    }
    return std::nullopt;
}

// A calendar figure as a number: "2.9%", "190K", "-0.1".
std::optional<double> figure_value(const QString& text)
{
    // Everything after the last digit is cut, so "2.9%" gives 2.9 and "190K" gives 190, in the
    // units as printed. Text without a digit ends up empty, fails to parse and gives none; that is
    // how a blank forecast drops out.
    QString t = text.trimmed();
    while (!t.isEmpty() && !t.back().isDigit()) t.chop(1);
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Measures how far a release came in from its forecast. The first pass finds which comparison to
// follow, the second collects actual minus forecast for that comparison over three years, and the
// newest difference is returned either as it is or divided by the spread of the earlier ones. None
// is returned when nothing matches or the history is too short.
std::optional<Reading> econ_reading(const Rule& rule, const QDateTime& now)
{
    economic_calendar::Query q;
    q.to = now.date();
    q.from = q.to.addYears(-3);
    q.limit = 5000;
    q.country = rule.econ_country;
    const QString wanted = rule.econ_event.toLower();
    std::vector<std::pair<QDateTime, double>> surprises;  // ascending
    QString comparison;
    bool chosen = false;
    QString asof;
    const std::vector<economic_calendar::Event> events = economic_calendar::events(q, now);
    // The newest matching print decides which comparison (y/y, m/m) the rule follows.
    for (auto it = events.rbegin(); it != events.rend() && !chosen; ++it) {
        // A rule may name the release alone or with its comparison. "CPI" matches every CPI row,
        // and the newest one published decides the comparison; "CPI y/y" matches only that
        // variant. Both sides are lower-cased, so case does not matter.
        const QString name = it->event.toLower();
        const QString full = (it->event + QLatin1Char(' ') + it->comparison).trimmed().toLower();
        if ((name == wanted || full == wanted) && it->actual && !it->actual->isEmpty()) {
            comparison = it->comparison;
            chosen = true;
        }
    }
    if (!chosen) return std::nullopt;
    for (const economic_calendar::Event& e : events) {
        const QString name = e.event.toLower();
        const QString full = (e.event + QLatin1Char(' ') + e.comparison).trimmed().toLower();
        // Without the test on comparison, a rule on the bare name would mix monthly and yearly
        // figures in one series, and their spread would mean nothing.
        if ((name != wanted && full != wanted) || e.comparison != comparison || !e.actual || e.actual->isEmpty()) continue;
        const auto actual = figure_value(*e.actual);
        const auto forecast = figure_value(e.forecast);
        if (!actual || !forecast) continue;
        surprises.emplace_back(e.ts, *actual - *forecast);
        // Moves on only with a usable print, so it ends as the date of the difference being
        // reported. When the newest print has no forecast to compare with, the reading and its
        // date are those of an older one.
        asof = e.date;
    }
    if (surprises.empty()) return std::nullopt;
    const double newest = surprises.back().second;
    if (rule.field == QStringLiteral("surprise")) return Reading{std::round(newest * 1e4) / 1e4, QStringLiteral("surprise"), asof};
    // Standardised against the prints before it: needs eight of them.
    if (surprises.size() < 9) return std::nullopt;
    double mean = 0;
    // The newest print is left out of the mean and the spread, so an unusual figure does not widen
    // the yardstick it is measured by.
    const std::size_t n = surprises.size() - 1;
    for (std::size_t i = 0; i < n; ++i) mean += surprises[i].second;
    mean /= double(n);
    double ss = 0;
    for (std::size_t i = 0; i < n; ++i) ss += (surprises[i].second - mean) * (surprises[i].second - mean);
    // Sample deviation, hence n - 1. With eight earlier differences alternating between 0.1 and
    // -0.1 the mean is 0, ss is 0.08 and sd is about 0.107; a newest difference of 0.3 then reads
    // as 2.806.
    const double sd = std::sqrt(ss / double(n - 1));
    // Equal differences have no spread to divide by. The test is written as a negation so that a
    // NaN is turned away too.
    if (!(sd > 0)) return std::nullopt;
    return Reading{std::round(newest / sd * 1e3) / 1e3, QStringLiteral("σ surprise"), asof};
}

// The comparison is strict in both directions: a value equal to the threshold is no breach.
// Anything but "gt" is treated as "lt", which relies on read_rule having let only those two in.
bool breached(const Rule& rule, double value)
{
    const double threshold = rule.threshold.toDouble();
    return rule.op == QLatin1String("gt") ? value > threshold : value < threshold;
}

// Runs the sweep the rules missed: each enabled rule made before the latest sweep moment and
// not measured at it is measured as of that moment; a breach stamps it fired, and a one-shot
// rule is disabled. Only the caller's rows are written.
bool sweep(QSqlDatabase& db, qint64 account_id, std::vector<Rule>& rules, const QDateTime& now)
{
    // Only the latest moment is looked at. If the list was last read five hours ago, the hourly
    // moments in between are not made up for, and a breach that came and went among them leaves no
    // trace.
    const QDateTime at = alerts::last_sweep(now);
    const QString at_text = at.toString(Qt::ISODate);
    std::optional<WriteTransaction> tx;  // taken on the first rule that needs measuring
    for (Rule& r : rules) {
        if (!r.enabled) continue;
        const QDateTime made = QDateTime::fromString(r.created_at, Qt::ISODate);
        // A rule made at 14:57 and read at 15:10 is passed over, because the latest moment, 14:55,
        // lies before it existed. It is first measured once 15:55 has come.
        if (!made.isValid() || made >= at) continue;
        // Keeps a rule to one measurement per moment, so repeated reads within the hour do no work
        // and open no write transaction.
        if (r.last_swept_at && QDateTime::fromString(*r.last_swept_at, Qt::ISODate) >= at) continue;
        const std::optional<Reading> reading = alerts::evaluate(r, at);
        // A breach counts at each moment it holds, not only when the threshold is crossed: a rule
        // that stays over its threshold gets a new fired stamp every time. The rule in memory is
        // changed along with the row, so the list answered from it already shows a one-shot rule
        // as disabled.
        if (reading && breached(r, reading->value)) {
            r.last_fired_at = at_text;
            if (r.one_shot) r.enabled = false;
        }
        // Stamped even when there was no reading. A rule whose data is missing is thus not tried
        // again until the next moment.
        r.last_swept_at = at_text;
        if (!tx) {
            tx.emplace(db);
            if (!tx->open()) return false;
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE alert_rules SET last_swept_at = ?, last_fired_at = ?, enabled = ? "
                                 "WHERE id = ? AND account_id = ?"));
        q.addBindValue(at_text);
        // Every column is written whether or not it changed, so without a breach the earlier fired
        // stamp goes back as it was.
        q.addBindValue(r.last_fired_at ? QVariant(*r.last_fired_at) : QVariant(QMetaType(QMetaType::QString)));
        q.addBindValue(r.enabled ? 1 : 0);
        q.addBindValue(r.id);
        q.addBindValue(account_id);
        if (!q.exec()) return false;
    }
    // With no rule due there is no transaction and nothing to commit, which counts as success.
    return !tx || tx->commit();
}

// ---- storage ----

Rule rule_of(const QSqlQuery& q)
{
    // Keeps SQL NULL apart from empty text, since alerts::evaluate and rule_json treat an absent
    // member differently from a present one.
    auto text = [&](int i) -> std::optional<QString> {
        return q.value(i).isNull() ? std::nullopt : std::optional<QString>(q.value(i).toString());
    };
    Rule r;
    r.id = q.value(0).toLongLong();
    r.name = q.value(1).toString();
    r.kind = q.value(2).toString();
    r.op = q.value(3).toString();
    r.threshold = q.value(4).toString();
    r.one_shot = q.value(5).toInt() != 0;
    r.enabled = q.value(6).toInt() != 0;
    r.note = text(7);
    r.field = text(8);
    if (!q.value(9).isNull()) r.security_id = q.value(9).toLongLong();
    r.macro_key = text(10);
    r.news_query = text(11);
    if (!q.value(12).isNull()) r.window_hours = q.value(12).toInt();
    r.econ_country = q.value(13).toString();
    r.econ_event = q.value(14).toString();
    r.last_fired_at = text(15);
    r.last_swept_at = text(16);
    r.created_at = q.value(17).toString();
    return r;
}

// rule_of reads these by position, from 0 for id to 17 for created_at. A column added or moved
// here means renumbering there; the compiler will not notice a mismatch.
const QString COLUMNS = QStringLiteral(
    "id, name, kind, op, threshold, one_shot, enabled, note, field, security_id, macro_key, news_query, "
    "window_hours, econ_country, econ_event, last_fired_at, last_swept_at, created_at");

// None means that the query failed, which handlers answer with a 500. An account without rules
// gives an empty vector. Ordering by id lists rules in the order they were made.
std::optional<std::vector<Rule>> load(const QSqlDatabase& db, qint64 account_id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT ") + COLUMNS + QStringLiteral(" FROM alert_rules WHERE account_id = ? ORDER BY id"));
    q.addBindValue(account_id);
    if (!q.exec()) return std::nullopt;
    std::vector<Rule> out;
    while (q.next()) out.push_back(rule_of(q));
    return out;
}

// A null variant that still carries the text type, so the column is set to SQL NULL and rule_of
// reads it back as none.
QVariant nullable(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::QString)); }

// Binds the rule's stored members in the order of the INSERT and UPDATE statements.
void bind_rule(QSqlQuery& q, const Rule& r)
{
    // Fourteen values by position. INSERT puts account_id before them and two times after them;
    // UPDATE puts the id and the account after them. A new stored member has to go into the same
    // place in both statements.
    q.addBindValue(r.name);
    q.addBindValue(r.kind);
    q.addBindValue(r.op);
    q.addBindValue(r.threshold);
    q.addBindValue(r.one_shot ? 1 : 0);
    q.addBindValue(r.enabled ? 1 : 0);
    q.addBindValue(nullable(r.note));
    q.addBindValue(nullable(r.field));
    q.addBindValue(r.security_id ? QVariant(*r.security_id) : QVariant(QMetaType(QMetaType::LongLong)));
    q.addBindValue(nullable(r.macro_key));
    q.addBindValue(nullable(r.news_query));
    q.addBindValue(r.window_hours ? QVariant(*r.window_hours) : QVariant(QMetaType(QMetaType::Int)));
    // Stored as empty text (never null) for the kinds without a release.
    q.addBindValue(r.econ_country.isEmpty() ? QStringLiteral("") : r.econ_country);
    // A default-constructed QString is a null string, not an empty one, and both calendar columns
    // are NOT NULL.
    q.addBindValue(r.econ_event.isEmpty() ? QStringLiteral("") : r.econ_event);
}

// Returns the new row's id, or none when the statement fails. last_swept_at is left out and so
// starts as NULL, which makes the rule due at the first sweep moment after `created`. Opens no
// transaction itself; both callers hold one around it.
std::optional<qint64> insert(QSqlDatabase& db, qint64 account_id, const Rule& r, const QString& created = now_text())
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO alert_rules (account_id, name, kind, op, threshold, one_shot, enabled, note, "
                             "field, security_id, macro_key, news_query, window_hours, econ_country, econ_event, "
                             "last_fired_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(account_id);
    bind_rule(q, r);
    q.addBindValue(nullable(r.last_fired_at));
    q.addBindValue(created);
    if (!q.exec()) return std::nullopt;
    return q.lastInsertId().toLongLong();
}

// Every member is present in the answer, with null for what the rule lacks, so clients need not
// test for missing keys. Each call evaluates the rule, so a long list costs as many readings as it
// has rules, disabled ones included.
Json rule_json(const Rule& r, const QDateTime& now)
{
    Json j = Json::object();
    j["id"] = r.id;
    j["name"] = to_std(r.name);
    j["kind"] = to_std(r.kind);
    j["op"] = to_std(r.op);
    // The threshold comes as stored text for some rules and as a number for others.
    if (r.id % 2 == 0) {
        j["threshold"] = to_std(r.threshold);
    } else {
        bool ok = false;
        const double v = r.threshold.toDouble(&ok);
        j["threshold"] = ok ? Json(v) : Json(to_std(r.threshold));
    }
    j["one_shot"] = r.one_shot;
    j["enabled"] = r.enabled;
    j["note"] = r.note ? Json(to_std(*r.note)) : Json(nullptr);
    j["field"] = r.field ? Json(to_std(*r.field)) : Json(nullptr);
    // A security id that is no longer found gives null, just like a rule without one.
    const Security* s = r.security_id ? find_security(*r.security_id) : nullptr;
    if (s) {
        Json sec = Json::object();
        sec["id"] = s->id;
        sec["symbol"] = to_std(s->symbol);
        sec["name"] = to_std(s->name);
        j["security"] = std::move(sec);
    } else {
        j["security"] = nullptr;
    }
    if (r.macro_key) {
        Json m = Json::object();
        m["key"] = to_std(*r.macro_key);
        j["macro"] = std::move(m);
    } else {
        j["macro"] = nullptr;
    }
    j["news_query"] = r.news_query ? Json(to_std(*r.news_query)) : Json(nullptr);
    j["window_hours"] = r.window_hours ? Json(*r.window_hours) : Json(nullptr);
    j["econ_country"] = to_std(r.econ_country);
    j["econ_event"] = to_std(r.econ_event);
    j["last_fired_at"] = r.last_fired_at ? Json(to_std(*r.last_fired_at)) : Json(nullptr);
    // Measured as of now, not as of the sweep moment. A price that rose past the threshold at
    // 15:05 shows as breached while last_fired_at is still null, until the 15:55 moment is swept.
    const std::optional<Reading> reading = alerts::evaluate(r, now);
    if (reading) {
        Json c = Json::object();
        c["value"] = reading->value;
        c["basis"] = to_std(reading->basis);
        c["asof"] = to_std(reading->asof);
        j["breached"] = breached(r, reading->value);
        j["current"] = std::move(c);
    } else {
        // Null says that there was nothing to measure, which differs from false: measured and not
        // breached.
        j["breached"] = nullptr;
        j["current"] = nullptr;
    }
    return j;
}

// The demo account's starter rules, made on its first read (once).
bool seed_demo(QSqlDatabase db, qint64 account_id)
{
    const std::optional<Account> account = find_account_by_id(db, account_id);
    // For all other accounts there is nothing to do, and that is success: false would turn every
    // request of theirs into a 500.
    if (!account || account->email != DEMO_EMAIL) return true;
    {
        // The block ends the SELECT before the write transaction opens. It also lets later
        // requests stop here with one small read.
        QSqlQuery seen(db);
        seen.prepare(QStringLiteral("SELECT 1 FROM alert_seeds WHERE account_id = ?"));
        seen.addBindValue(account_id);
        if (!seen.exec()) return false;
        if (seen.next()) return true;
    }
    WriteTransaction tx(db);
    if (!tx.open()) return false;
    QSqlQuery mark(db);
    mark.prepare(QStringLiteral("INSERT OR IGNORE INTO alert_seeds (account_id, seeded_at) VALUES (?, ?)"));
    mark.addBindValue(account_id);
    mark.addBindValue(now_text());
    // Two first requests can both get past the check above. The primary key lets only one insert
    // the marker; the other affects no row, rolls back and reports success as long as the
    // statement itself had no error.
    if (!mark.exec() || mark.numRowsAffected() != 1) {
        tx.rollback();
        return mark.lastError().type() == QSqlError::NoError;
    }
    auto rule = [](const char* name, const char* kind, const char* op, const char* threshold) {
        Rule r;
        r.name = QString::fromUtf8(name);
        r.kind = QString::fromLatin1(kind);
        r.op = QString::fromLatin1(op);
        r.threshold = QString::fromLatin1(threshold);
        return r;
    };
    std::vector<Rule> seeds;
    Rule r = rule("Equinor above 250", "price", "gt", "250");
    r.security_id = 1001;
    r.field = QStringLiteral("close");
    r.note = QStringLiteral("take profit on the trading book");
    seeds.push_back(r);
    r = rule("Apple daily drop", "price", "lt", "-3");
    r.security_id = 2001;
    r.field = QStringLiteral("change_pct");
    seeds.push_back(r);
    r = rule("Apple volatility", "metric", "gt", "0.35");
    r.security_id = 2001;
    r.field = QStringLiteral("volatility_30d");
    seeds.push_back(r);
    r = rule("US inflation", "macro", "gt", "3");
    r.macro_key = QStringLiteral("US.CPI.YOY");
    seeds.push_back(r);
    r = rule("Equinor rights issue", "news", "gt", "0");
    r.security_id = 1001;
    r.news_query = QStringLiteral("rights issue");
    r.window_hours = 24;
    seeds.push_back(r);
    r = rule("Apple reports soon", "earnings", "lt", "2");
    r.security_id = 2001;
    seeds.push_back(r);
    r = rule("US CPI big beat", "econ", "gt", "2");
    r.econ_country = QStringLiteral("US");
    r.econ_event = QStringLiteral("CPI");
    r.field = QStringLiteral("std_surprise");
    // The state sweep leaves a one-shot rule in once it has fired: disabled, with its stamp kept.
    // Being disabled, it is passed over by later sweeps.
    r.one_shot = true;
    r.enabled = false;
    r.last_fired_at = QStringLiteral("2026-11-13T14:55:00+00:00");
    seeds.push_back(r);
    // The marker and the rules share one transaction, so a failed insert takes the marker back as
    // well and the next request starts over. Backdating matters because sweep skips rules made
    // after its moment; with the present time these would go unmeasured on the first list.
    for (Rule& s : seeds) {
        if (!find_macro_series(s.macro_key.value_or(QString())) && s.kind == QLatin1String("macro")) continue;
        // Made a month ago, so the sweeps since have measured them.
        if (!insert(db, account_id, s, server_clock::now().addDays(-30).toString(Qt::ISODate))) {
            tx.rollback();
            return false;
        }
    }
    return tx.commit();
}

HttpResponse failed() { return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the alert rules")); }
HttpResponse no_rule() { return error_response(HttpStatus::NotFound, QStringLiteral("no such alert rule")); }

// The account id for a handler to work with, or none when the tables or the starter rules could
// not be made. The order counts: seed_demo queries a table that ensure_tables may only just have
// created.
std::optional<qint64> caller(const ServerContext& ctx, const ServerContext::Call& c)
{
    const QSqlDatabase db = ctx.db();
    if (!ensure_tables(db, SCHEMA) || !seed_demo(db, c.session->account_id)) return std::nullopt;
    return c.session->account_id;
}

// Either returns a rule or fills `*refusal` with the 422 to send. It touches no table, so the add
// and change handlers run it before caller and a bad body costs no write.
std::optional<Rule> checked_body(const ServerContext::Call& c, HttpResponse* refusal)
{
    const std::optional<Json> body = json_object_body(c.request);
    if (!body) {
        *refusal = error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        return std::nullopt;
    }
    QString detail;
    std::optional<Rule> r = read_rule(*body, &detail);
    if (!r) *refusal = error_response(HttpStatus::UnprocessableEntity, detail);
    return r;
}

// The handlers hold ctx by reference, so it has to outlive them. Each query on alert_rules is
// limited to the account of the session; the id in a path is not enough by itself to reach a rule.
void register_alerts_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/alerts"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto account = caller(ctx, c);
        if (!account) return failed();
        std::optional<std::vector<Rule>> all = load(ctx.db(), *account);
        if (!all) return failed();
        // One moment is used for the sweep and for every row, so all the readings in an answer
        // belong together even when building it takes a while.
        const QDateTime now = server_clock::now();
        QSqlDatabase db = ctx.db();
        // Comes before the rows are turned into JSON, since it changes the enabled flag and the
        // fired stamp that they show. If it cannot store its results the whole list fails, so no
        // stamp is shown that was not kept.
        if (!sweep(db, *account, *all, now)) return failed();
        Json list = Json::array();
        for (const Rule& r : *all) list.push_back(rule_json(r, now));
        Json out = Json::object();
        out["alerts"] = std::move(list);
        return json_response(out);
    });
    ctx.route(M::Post, QStringLiteral("/v1/alerts"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        HttpResponse refusal = failed();
        const std::optional<Rule> r = checked_body(c, &refusal);
        if (!r) return refusal;
        const auto account = caller(ctx, c);
        if (!account) return failed();
        QSqlDatabase db = ctx.db();
        WriteTransaction tx(db);
        if (!tx.open()) return failed();
        // Counted inside the transaction that also inserts, so the count and the new row belong to
        // one unit of work. An account with 199 rules may add one more; with 200 it is refused.
        QSqlQuery count(db);
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM alert_rules WHERE account_id = ?"));
        count.addBindValue(*account);
        if (!count.exec() || !count.next()) {
            tx.rollback();
            return failed();
        }
        if (count.value(0).toLongLong() >= MAX_RULES) {
            tx.rollback();
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("at most %1 alert rules per account").arg(MAX_RULES));
        }
        const auto id = insert(db, *account, *r);
        if (!id || !tx.commit()) {
            tx.rollback();
            return failed();
        }
        Json out = Json::object();
        out["id"] = *id;
        return json_response(out, HttpStatus::Created);
    });
    ctx.route(M::Patch, QStringLiteral("/v1/alerts/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return no_rule();
        HttpResponse refusal = failed();
        const std::optional<Rule> r = checked_body(c, &refusal);
        if (!r) return refusal;
        const auto account = caller(ctx, c);
        if (!account) return failed();
        const QSqlDatabase db = ctx.db();
        WriteTransaction tx(db);
        if (!tx.open()) return failed();
        QSqlQuery q(db);
        // Replaces every member a client can set and leaves created_at and both stamps alone. A
        // rule already measured at the latest moment is therefore not measured with its new
        // threshold until the next one. Setting enabled to true is how a one-shot rule that has
        // fired is armed again.
        q.prepare(QStringLiteral("UPDATE alert_rules SET name = ?, kind = ?, op = ?, threshold = ?, one_shot = ?, "
                                 "enabled = ?, note = ?, field = ?, security_id = ?, macro_key = ?, news_query = ?, "
                                 "window_hours = ?, econ_country = ?, econ_event = ? WHERE id = ? AND account_id = ?"));
        bind_rule(q, *r);
        q.addBindValue(*id);
        q.addBindValue(*account);
        if (!q.exec()) return failed();
        // No row matches both when the id does not exist and when it belongs to another account.
        // Both get the same 404, so the answer does not tell which ids are in use.
        if (q.numRowsAffected() != 1) return no_rule();
        if (!tx.commit()) return failed();
        Json out = Json::object();
        out["id"] = *id;
        return json_response(out);
    });
    ctx.route(M::Delete, QStringLiteral("/v1/alerts/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return no_rule();
        const auto account = caller(ctx, c);
        if (!account) return failed();
        const QSqlDatabase db = ctx.db();
        WriteTransaction tx(db);
        if (!tx.open()) return failed();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM alert_rules WHERE id = ? AND account_id = ?"));
        q.addBindValue(*id);
        q.addBindValue(*account);
        // A failed statement is a 500 and a statement that removed nothing is a 404, so deleting
        // the same rule twice gives 204 and then 404.
        if (!q.exec()) return failed();
        if (q.numRowsAffected() != 1) return no_rule();
        return tx.commit() ? no_content() : failed();
    });
}

// A static object, so it is built at program start and hands over the function above; nothing else
// here calls register_alerts_routes. It has to stay at namespace scope for that.
const RouteRegistrar registrar("alerts", register_alerts_routes);

}  // namespace

namespace alerts {

// The sweep moments are five minutes before each full hour, in UTC. At 14:30 the candidate 14:55
// is still ahead, so an hour is taken off and the answer is 13:55; at 14:55:00 exactly it is
// 14:55. Subtracting seconds also carries over midnight: 00:10 gives 23:55 of the day before.
QDateTime last_sweep(const QDateTime& now)
{
    const QDateTime utc = now.toUTC();
    QDateTime at(utc.date(), QTime(utc.time().hour(), 55), Qt::UTC);
    if (at > utc) at = at.addSecs(-3600);
    return at;
}

// Measures a rule's target as of `now`, which need not be the present: sweep passes its own
// earlier moment. So every source below is asked with `now` or its date, and reading the clock
// here instead would make sweeps record the wrong value. None means no data, an unknown security
// or an unknown kind, and callers do not treat it as a breach.
std::optional<Reading> evaluate(const Rule& rule, const QDateTime& now)
{
    const Security* s = rule.security_id ? find_security(*rule.security_id) : nullptr;
    if (rule.kind == QLatin1String("price")) {
        if (!s) return std::nullopt;
        const std::optional<Quote> q = price_series::latest_quote(s->id, now);
        if (!q) return std::nullopt;
        const QString asof = q->as_of.toString(Qt::ISODate);
        if (rule.field == QStringLiteral("change_pct"))
            return Reading{std::round(q->change_pct * 100.0) / 100.0, QStringLiteral("chg %"), asof};
        // Rounded to two decimals before the comparison, so that the value shown and the value
        // judged are the same. A price of 250.004 becomes 250.00 and does not breach "gt 250";
        // 250.006 becomes 250.01 and does.
        return Reading{std::round(q->price * 100.0) / 100.0, QStringLiteral("delayed"), asof};
    }
    if (rule.kind == QLatin1String("metric")) {
        if (!s || !rule.field) return std::nullopt;
        auto r = metric_reading(*s, *rule.field, now);
        if (r) r->value = std::round(r->value * 100.0) / 100.0;
        return r;
    }
    if (rule.kind == QLatin1String("macro")) {
        if (!rule.macro_key) return std::nullopt;
        const std::vector<MacroPoint> points = macro_observations(*rule.macro_key, now.date());
        // Walks back from the end of the list past points without a value, so a gap at the end
        // gives the last known figure together with its own date.
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            if (it->value) return Reading{*it->value, QStringLiteral("latest"), it->date.toString(Qt::ISODate)};
        return std::nullopt;
    }
    if (rule.kind == QLatin1String("news")) {
        // A missing window, or one below one hour, counts as 24 hours. The addition is done in 64
        // bits and the hours used also go into the reading's basis, such as "24h".
        const int hours = rule.window_hours.value_or(24) > 0 ? rule.window_hours.value_or(24) : 24;
        const QDateTime since = now.addSecs(-qint64(hours) * 3600);
        news_feed::Query q;
        q.limit = 500;
        q.since = since.date();
        if (s) q.symbol = news_feed::tag_of(s->id);
        if (rule.news_query) q.q = *rule.news_query;
        // With neither a tag nor a text the query would not be narrowed at all and would count
        // unrelated articles, so it gives no reading.
        if (q.symbol.isEmpty() && q.q.isEmpty()) return std::nullopt;
        int count = 0;
        // The feed is asked by date, so the hour is checked here. With a 24-hour window at 10:00,
        // an article from 09:00 yesterday falls on the right date but outside the window. No match
        // is a reading of 0, not none, so "gt 0" means at least one article and "lt 1" can watch
        // for silence.
        for (const news_feed::Article& a : news_feed::articles(q, now))
            if (a.published >= since) ++count;
        return Reading{double(count), QStringLiteral("%1h").arg(hours), now.toString(Qt::ISODate)};
    }
    if (rule.kind == QLatin1String("earnings")) {
        // Other asset classes give no reading, although read_rule accepts an earnings rule on any
        // known security.
        if (!s || s->asset_class != AssetClass::Stock) return std::nullopt;
        const std::optional<Json> e = company_reports::earnings_json(*s, now.date());
        if (!e) return std::nullopt;
        const auto next = e->find("next_report");
        if (next == e->end() || !next->is_object() || !next->contains("date") || !next->at("date").is_string())
            return std::nullopt;
        const QDate day = QDate::fromString(QString::fromStdString(next->at("date").get<std::string>()), Qt::ISODate);
        if (!day.isValid()) return std::nullopt;
        // Whole calendar days from the date of `now`: 0 on the report day, 1 the day before, so
        // "lt 2" fires on both. The reading's date is that of the report, not of the measurement.
        return Reading{double(now.date().daysTo(day)), QStringLiteral("days"), day.toString(Qt::ISODate)};
    }
    if (rule.kind == QLatin1String("econ")) return econ_reading(rule, now);
    return std::nullopt;
}

}  // namespace alerts
