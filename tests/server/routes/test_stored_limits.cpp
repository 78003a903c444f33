// What one account may store on the stand-in: every stored text has a length limit and
// refuses control characters (422 with a detail naming the member, nothing stored), every
// kind of object has a per-account cap, and a preferences push that holds nothing to keep,
// or a value over the size limits, is refused and leaves the stored bag as it was.
#include <QTest>

#include <QSqlQuery>

#include <nlohmann/json.hpp>

#include <memory>

#include "server/accounts.h"
#include "server/database.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

QByteArray dump(const Json& j) { return QByteArray::fromStdString(j.dump()); }

// A body that is not JSON gives a discarded value, which has no members, instead of an exception.
Json parse(const QByteArray& body) { return Json::parse(body.toStdString(), nullptr, false); }

// The name is taken as Json so that callers can pass a literal or a std::string. The other members
// stay valid, which leaves the name as the only ground for refusal.
Json portfolio(const Json& name)
{
    return {{"name", name}, {"base_currency", "NOK"}, {"benchmark_security_id", nullptr}};
}

// A valid trade apart from the note. Taking the note as Json also allows null, which the ledger
// cap test uses to send a trade with nothing else wrong.
Json trade(const Json& note)
{
    return {{"security_id", 1001}, {"side", "buy"},  {"trade_date", "2024-03-01"}, {"quantity", "1"},
            {"price", "100"},      {"currency", "NOK"}, {"fees", "0"},             {"note", note}};
}

// Built in pieces because a string made from a plain literal would end at the first NUL. The
// explicit one-character string keeps the NUL inside, with a letter after it to show that the text
// goes on.
const std::string CR_LF_ESC_NUL = std::string("Ann\r\nB\x1b") + std::string(1, '\0') + "x";

}  // namespace

// The tests reach the data in two ways: requests go through the server, while db_ opens the same
// data directory to create accounts, count rows and fill tables faster than requests could. The
// account behind token_ owns a single portfolio, "book", and must stay that way, because the text
// checks read it back after each refusal. The cap test therefore makes an account of its own.
class TestStoredLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void text_members_are_checked_data();
    void text_members_are_checked();
    void prefs_push_that_would_wipe_or_bloat_is_refused_data();
    void prefs_push_that_would_wipe_or_bloat_is_refused();
    void objects_are_capped_per_account();

private:
    QString new_account(const QString& email);
    qint64 account_id(const QString& email);

    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<Database> db_;
    QString token_;
    // The id of "book", put in place of <p> in the paths of the text rows.
    qint64 portfolio_ = 0;
};

// The order matters: the server's data directory is opened once it has started, new_account needs
// that connection as well as the server, and the portfolio needs the token.
void TestStoredLimits::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    db_ = std::make_unique<Database>();
    QString error;
    QVERIFY2(db_->open(server_->data_dir(), &error), qPrintable(error));
    token_ = new_account(QStringLiteral("limits@tavrel.test"));
    QVERIFY(!token_.isEmpty());
    const auto made = server_->call("POST", "/v1/portfolios", dump(portfolio("book")), token_);
    QCOMPARE(made.status, 201);
    portfolio_ = parse(made.body)["id"].get<qint64>();
}

void TestStoredLimits::cleanupTestCase()
{
    server_.reset();
    db_.reset();
}

// Writes the account straight into the database, already confirmed, so no registration or code
// step is needed before signing in. An empty string means the account could not be created;
// callers check for it.
QString TestStoredLimits::new_account(const QString& email)
{
    NewAccount a;
    a.email = email;
    a.password = QStringLiteral("a-long-enough-password");
    a.confirmed = true;
    if (!create_account(db_->connection(), a)) return QString();
    return server_->login(a.email, a.password);
}

// Gives 0 when no account has this address.
qint64 TestStoredLimits::account_id(const QString& email)
{
    const auto a = find_account_by_email(db_->connection(), email);
    return a ? a->id : 0;
}

// Each row spoils one text in a request that is otherwise meant to be acceptable, and names the
// member that the refusal must mention. The rows cover creating, renaming and signing up, since
// each of these paths stores text.
void TestStoredLimits::text_members_are_checked_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("member");  // named in the detail

    const std::string huge(900000, 'n');
    const QString trades = QStringLiteral("/v1/portfolios/<p>/trades");
    QTest::newRow("display name of 900,000 characters")
        << QByteArray("PUT") << "/v1/auth/me" << dump({{"display_name", huge}}) << "display_name";
    QTest::newRow("display name holding CR, LF, ESC and NUL")
        << QByteArray("PUT") << "/v1/auth/me" << dump({{"display_name", CR_LF_ESC_NUL}}) << "display_name";
    // U+202E reverses the direction of the text after it, so a name can be displayed as something
    // other than what it holds. It is not an ASCII control character, which is why it has a row of
    // its own.
    QTest::newRow("display name with a bidirectional override")
        << QByteArray("PUT") << "/v1/auth/me" << dump({{"display_name", "Ann\u202Egnp.exe"}}) << "display_name";
    QTest::newRow("portfolio name holding a line feed")
        << QByteArray("POST") << "/v1/portfolios" << dump(portfolio("two\nlines")) << "name";
    QTest::newRow("portfolio name holding ESC and NUL")
        << QByteArray("POST") << "/v1/portfolios" << dump(portfolio(CR_LF_ESC_NUL)) << "name";
    // 81 characters must already be too many. Raising the limit that far means changing this row
    // too, as with the 201 of the trade note and the 65 of the usage symbol.
    QTest::newRow("portfolio name of 81 characters")
        << QByteArray("POST") << "/v1/portfolios" << dump(portfolio(std::string(81, 'p'))) << "name";
    QTest::newRow("portfolio renamed with a control character")
        << QByteArray("PUT") << "/v1/portfolios/<p>" << dump(portfolio("bad\x07name")) << "name";
    QTest::newRow("trade note holding CR and LF") << QByteArray("POST") << trades << dump(trade("a\r\nb")) << "note";
    QTest::newRow("trade note holding NUL")
        << QByteArray("POST") << trades << dump(trade(std::string("a") + std::string(1, '\0'))) << "note";
    QTest::newRow("trade note of 201 characters")
        << QByteArray("POST") << trades << dump(trade(std::string(201, 't'))) << "note";
    QTest::newRow("note title holding ESC")
        << QByteArray("POST") << "/v1/notes" << dump({{"title", "a\x1b[2Jb"}, {"body", "x"}}) << "title";
    // The detail is expected to say "watchlist name" here, where a portfolio's says just "name".
    QTest::newRow("watchlist name holding a line feed")
        << QByteArray("POST") << "/v1/watchlists" << dump({{"name", "a\nb"}}) << "watchlist name";
    QTest::newRow("usage mnemonic holding ESC")
        << QByteArray("POST") << "/v1/activity" << dump({{"events", {{{"mnemonic", "GP\x1b"}}}}}) << "mnemonic";
    // The mnemonic is a plain one, so only the symbol can cause the refusal.
    QTest::newRow("usage symbol of 65 characters")
        << QByteArray("POST") << "/v1/activity"
        << dump({{"events", {{{"mnemonic", "GP"}, {"symbol", std::string(65, 'S')}}}}}) << "symbol";
    // This row would create an account if it were let through, which the row count in the test
    // would show.
    QTest::newRow("sign-up display name holding NUL")
        << QByteArray("POST") << "/v1/auth/register"
        << dump({{"email", "new@tavrel.test"}, {"password", "a-long-enough-password"}, {"display_name", CR_LF_ESC_NUL}})
        << "display_name";
}

void TestStoredLimits::text_members_are_checked()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, member);
    path.replace(QStringLiteral("<p>"), QString::number(portfolio_));

    // One sum over four tables is enough to notice a new row in any of them. It is taken before
    // the request and again after it with the same query text.
    QSqlQuery before(db_->connection());
    QVERIFY(before.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM portfolios) + (SELECT COUNT(*) FROM trades) + "
                                       "(SELECT COUNT(*) FROM activity) + (SELECT COUNT(*) FROM accounts)")));
    QVERIFY(before.next());
    const int stored = before.value(0).toInt();

    const auto r = server_->call(method, path, body, token_);
    QCOMPARE(r.status, 422);
    const Json answer = parse(r.body);
    // The member is looked for first because answer is const, and indexing a const Json with a
    // missing key is undefined.
    QVERIFY2(answer.contains("detail") &&
                 QString::fromStdString(answer["detail"].get<std::string>()).contains(member),
             r.body.constData());

    QSqlQuery after(db_->connection());
    QVERIFY(after.exec(before.lastQuery()));
    QVERIFY(after.next());
    QCOMPARE(after.value(0).toInt(), stored);
    // A change to an existing row leaves the count as it was, so the display name and the
    // portfolio name are read back as well. The account was created without a display name, so it
    // must still be empty.
    const auto me = server_->call("GET", "/v1/auth/me", {}, token_);
    QCOMPARE(parse(me.body)["display_name"].get<std::string>(), std::string());
    const auto book = server_->call("GET", QStringLiteral("/v1/portfolios"), {}, token_);
    QCOMPARE(parse(book.body)["portfolios"][0]["name"].get<std::string>(), std::string("book"));
}

// The second column is a piece of the expected detail. Oversized values must be named by their
// full key, such as prefs.chart/ranges.
void TestStoredLimits::prefs_push_that_would_wipe_or_bloat_is_refused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("detail");

    QTest::newRow("prefs null") << dump({{"prefs", nullptr}}) << "prefs";
    // None of the three members can be kept, so accepting the push would amount to storing an
    // empty bag.
    QTest::newRow("every member invalid")
        << dump({{"prefs", {{"secret/key", 1}, {"chart/bad key", 2}, {"theme/nested", {{"a", 1}}}}}}) << "no member";
    QTest::newRow("a list of 100,000 items")
        << dump({{"prefs", {{"chart/ranges", Json(std::vector<int>(100000, 1))}}}}) << "prefs.chart/ranges";
    QTest::newRow("a text of 100 KB") << dump({{"prefs", {{"theme/font_family", std::string(100000, 'f')}}}})
                                      << "prefs.theme/font_family";
    // The list has only two items, so a check on its length alone would let it pass. The texts
    // inside it have to be measured too.
    QTest::newRow("a list holding a text of 5,000 characters")
        << dump({{"prefs", {{"wetr/columns", {"a", std::string(5000, 'c')}}}}}) << "prefs.wetr/columns";
}

void TestStoredLimits::prefs_push_that_would_wipe_or_bloat_is_refused()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, detail);
    // Pushed again for every row, so each starts from the same two members and does not depend on
    // the row before. The bag has to hold something, or a wipe could not be noticed.
    const Json kept = {{"theme/mode", "dark"}, {"chart/ranges", {"1M", "1Y"}}};
    QCOMPARE(server_->call("PUT", "/v1/prefs", dump({{"prefs", kept}}), token_).status, 200);

    const auto r = server_->call("PUT", "/v1/prefs", body, token_);
    QCOMPARE(r.status, 422);
    QVERIFY2(QString::fromStdString(parse(r.body)["detail"].get<std::string>()).contains(detail), r.body.constData());
    const auto stored = server_->call("GET", "/v1/prefs", {}, token_);
    // The whole bag is compared, so a member lost, added or changed by the refused push fails the
    // test.
    QCOMPARE(parse(stored.body)["prefs"], kept);
}

void TestStoredLimits::objects_are_capped_per_account()
{
    const QString email = QStringLiteral("caps@tavrel.test");
    // A separate account keeps the 100 portfolios and the surplus sessions away from the one whose
    // only portfolio the text checks expect to find first.
    const QString token = new_account(email);
    QVERIFY(!token.isEmpty());
    const qint64 account = account_id(email);

    // Portfolios: 100, the next refused.
    for (int i = 0; i < 100; ++i)
        QCOMPARE(server_->call("POST", "/v1/portfolios", dump(portfolio("p" + std::to_string(i))), token).status, 201);
    // The 101st portfolio. The detail has to state the cap, and the list read next shows that
    // exactly 100 were kept.
    const auto past = server_->call("POST", "/v1/portfolios", dump(portfolio("one more")), token);
    QCOMPARE(past.status, 422);
    QVERIFY(QString::fromStdString(parse(past.body)["detail"].get<std::string>()).contains(QStringLiteral("100 portfolios")));
    const auto listed = server_->call("GET", "/v1/portfolios", {}, token);
    QCOMPARE(int(parse(listed.body)["portfolios"].size()), 100);
    // Any of the 100 would do; this one gets the full ledger.
    const qint64 full = parse(listed.body)["portfolios"][0]["id"].get<qint64>();

    // Trades: a ledger of 5,000 (written straight into the database) takes no more.
    {
        QSqlDatabase db = db_->connection();
        // One transaction around the inserts spares 5,000 separate commits.
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO trades (portfolio_id, security_id, trade_date, quantity, price, fee) "
                                 "VALUES (?, 1001, '2024-01-02', 1, 100, 0)"));
        for (int i = 0; i < 5000; ++i) {
            // Only the portfolio varies from the fixed text of the statement, and the same
            // prepared query is run again for each trade.
            q.bindValue(0, full);
            QVERIFY(q.exec());
        }
        QVERIFY(db.commit());
    }
    // The trade is valid and its note is null, so the full ledger is the only thing left to
    // refuse.
    const auto trade_past = server_->call("POST", QStringLiteral("/v1/portfolios/%1/trades").arg(full), dump(trade(nullptr)), token);
    QCOMPARE(trade_past.status, 422);
    QVERIFY(QString::fromStdString(parse(trade_past.body)["detail"].get<std::string>()).contains(QStringLiteral("5000 trades")));

    // Sessions: a new sign-in past 100 ends the oldest, so the table never grows past it.
    {
        QSqlQuery q(db_->connection());
        q.prepare(QStringLiteral("INSERT INTO sessions (account_id, token_hash, created_at) VALUES (?, ?, '2026-01-01T00:00:00Z')"));
        for (int i = 0; i < 120; ++i) {
            q.bindValue(0, account);
            // Each row gets its own token value. All of them share a creation time at the start of
            // 2026, so that they count as older than the sign-in that follows.
            q.bindValue(1, QByteArray("stale-session-") + QByteArray::number(i));
            QVERIFY(q.exec());
        }
    }
    const QString fresh = server_->login(email, QStringLiteral("a-long-enough-password"));
    QVERIFY(!fresh.isEmpty());
    // The new session must survive the trimming that its own sign-in sets off.
    QCOMPARE(server_->call("GET", "/v1/auth/me", {}, fresh).status, 200);
    QSqlQuery count(db_->connection());
    count.prepare(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE account_id = ?"));
    count.addBindValue(account);
    QVERIFY(count.exec() && count.next());
    // The sign-in has to clear the whole surplus, not just one session. With 120 rows written
    // above, ending a single one would leave well over 100.
    QCOMPARE(count.value(0).toInt(), 100);
}

QTEST_MAIN(TestStoredLimits)
#include "test_stored_limits.moc"
