// Writes that overlap on the real terminal-server: several accounts writing at once, and one
// account posting its usage while it saves trades, never answer 5xx, and every write answered
// 2xx is stored. A write that cannot have the database in time answers 503 with a detail and
// leaves nothing written.
#include <QTest>

#include <QSqlQuery>

#include <nlohmann/json.hpp>

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/accounts.h"
#include "server/database.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// libcurl may hand over one answer in several pieces, so each is appended. Returning fewer bytes
// than were offered would make libcurl abort the transfer.
size_t sink(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One keep-alive connection of one client thread.
class Client {
public:
    // Options set here stay on the handle for every later call. libcurl keeps the address of body_
    // and the pointer to the header list, so both must live, unmoved, as long as the handle.
    Client(std::string base, const QString& token) : base_(std::move(base))
    {
        // The append copies the text, so the temporary string built from the token may go away; it
        // returns the list's head, which has to be stored back.
        headers_ = curl_slist_append(headers_, "Content-Type: application/json");
        headers_ = curl_slist_append(headers_, ("Authorization: Bearer " + token.toStdString()).c_str());
        // Clients run in several threads, and without this libcurl may use signals for its
        // timeouts, which threads can't share.
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle_, CURLOPT_PROXY, "");
        curl_easy_setopt(handle_, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, sink);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body_);
    }
    // The handle goes first because it still refers to the header list.
    ~Client()
    {
        curl_easy_cleanup(handle_);
        curl_slist_free_all(headers_);
    }
    // A copy would free the same handle and list twice, and answers would still be written into
    // the original's body_.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The status (0 on a transport failure); the answer's body in body().
    long call(const char* method, const std::string& path, const Json& payload = nullptr)
    {
        body_.clear();
        const std::string url = base_ + path;
        // POSTFIELDS keeps only a pointer, so this string has to outlive the perform call below. A
        // null payload means a request without a body.
        const std::string text = payload.is_null() ? std::string() : payload.dump();
        curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, method);
        if (payload.is_null()) {
            // The handle remembers the last request. Without a return to GET mode, a read after a
            // write would still be a post pointing at the earlier call's destroyed text.
            curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, method);
        } else {
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, text.c_str());
            // Set for each body because the handle keeps the old size: a 40-byte body after a
            // 90-byte one would otherwise be read past its end.
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE, long(text.size()));
        }
        long status = 0;
        if (curl_easy_perform(handle_) != CURLE_OK) return 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    // A body that isn't JSON gives a discarded value instead of an exception here, but value() on
    // that result throws, so look at the status before reading members.
    Json json() const { return Json::parse(body_, nullptr, false); }
    const std::string& body() const { return body_; }

private:
    std::string base_;
    CURL* handle_ = curl_easy_init();
    curl_slist* headers_ = nullptr;
    std::string body_;
};

// Varies with i so that rows differ: i = 9 gives security 1002 and quantity "10". The ids cycle
// through 1001 to 1008.
Json buy(int i)
{
    Json t = Json::object();
    t["security_id"] = 1001 + i % 8;
    t["side"] = "buy";
    t["trade_date"] = "2024-03-01";
    t["quantity"] = std::to_string(1 + i);
    t["price"] = "100.5";
    t["currency"] = "NOK";
    t["fees"] = "0";
    t["note"] = nullptr;
    return t;
}

// Only the title changes between calls. The body shares no word with the titles, so a search for
// "edited" or "during" can match a note only by its title.
Json note(const std::string& title)
{
    Json n = Json::object();
    n["title"] = title;
    n["body"] = "line one\nline two";
    n["security_id"] = nullptr;
    return n;
}

Json portfolio(const std::string& name)
{
    Json p = Json::object();
    p["name"] = name;
    p["base_currency"] = "NOK";
    p["benchmark_security_id"] = nullptr;
    return p;
}

// What one client saw: writes answered 2xx by kind, and every 5xx or transport failure.
struct Tally {
    int trades = 0;
    int notes = 0;
    int note_updates = 0;
    int watchlists = 0;
    int activity_posts = 0;
    std::vector<std::string> failures;

    // Anything outside 200 to 299 is a failure, a 404 or the 0 of a failed transfer included. The
    // client comes by reference, so the body read here belongs to the call made in the first
    // argument.
    void check(long status, const char* what, const Client& c, int* counter)
    {
        if (status >= 200 && status < 300) {
            ++*counter;
        } else {
            failures.push_back(std::string(what) + " " + std::to_string(status) + " " + c.body().substr(0, 120));
        }
    }
};

// Each round makes four writes: trade, note, note update and watchlist. That is 60 per account,
// besides its one portfolio.
constexpr int ROUNDS = 15;

}  // namespace

// The tests share one server and one direct connection to its database. Each test creates accounts
// under its own addresses, so the rows it counts aren't mixed with another's.
class TestOverlappingWrites : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void accounts_writing_at_once_all_succeed();
    void usage_posted_while_saving_trades();
    void write_refused_as_busy_when_the_database_stays_locked();

private:
    QString new_account(const QString& email);

    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<Database> db_;
};

// curl's global setup comes before any client thread exists. The test then opens the server's own
// data directory, giving it a second connection for creating accounts, counting rows and holding
// the lock.
void TestOverlappingWrites::initTestCase()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    db_ = std::make_unique<Database>();
    QString error;
    QVERIFY2(db_->open(server_->data_dir(), &error), qPrintable(error));
}

void TestOverlappingWrites::cleanupTestCase()
{
    server_.reset();
    db_.reset();
    curl_global_cleanup();
}

// The account is written straight to the database, then logged in through the server for its
// token. Call it from the test's own thread, since a Qt SQL connection belongs to the thread that
// opened it. An empty result means the account wasn't created.
QString TestOverlappingWrites::new_account(const QString& email)
{
    NewAccount a;
    a.email = email;
    a.password = QStringLiteral("a-long-enough-password");
    a.confirmed = true;
    if (!create_account(db_->connection(), a)) return QString();
    return server_->login(a.email, a.password);
}

void TestOverlappingWrites::accounts_writing_at_once_all_succeed()
{
    constexpr int ACCOUNTS = 8;
    std::vector<QString> tokens;
    for (int i = 0; i < ACCOUNTS; ++i) {
        tokens.push_back(new_account(QStringLiteral("writer%1@tavrel.test").arg(i)));
        QVERIFY(!tokens.back().isEmpty());
    }
    const std::string base = server_->base_url().toStdString();
    // Sized before the threads start, so each thread writes only its own element and no lock is
    // needed. The main thread reads them after the joins.
    std::vector<Tally> tallies(ACCOUNTS);
    std::vector<long long> portfolio_ids(ACCOUNTS, 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int a = 0; a < ACCOUNTS; ++a) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, a] {
            Client c(base, tokens[std::size_t(a)]);
            Tally& t = tallies[std::size_t(a)];
            ++ready;
            while (ready.load() < ACCOUNTS) std::this_thread::yield();  // all start together
            const long made = c.call("POST", "/v1/portfolios", portfolio("book " + std::to_string(a)));
            if (made != 201 && made != 200) {
                t.failures.push_back("portfolio " + std::to_string(made) + " " + c.body());
                return;
            }
            const long long pid = c.json().value("id", 0LL);
            portfolio_ids[std::size_t(a)] = pid;
            for (int i = 0; i < ROUNDS; ++i) {
                t.check(c.call("POST", "/v1/portfolios/" + std::to_string(pid) + "/trades", buy(i)), "trade", c,
                        &t.trades);
                const long posted = c.call("POST", "/v1/notes", note("note " + std::to_string(i)));
                t.check(posted, "note", c, &t.notes);
                // Only a created note has an id to update; a refused post is already in the
                // failures.
                if (posted == 201) {
                    const long long nid = c.json().value("id", 0LL);
                    t.check(c.call("PUT", "/v1/notes/" + std::to_string(nid), note("edited " + std::to_string(i))),
                            "note update", c, &t.note_updates);
                }
                Json w = Json::object();
                w["name"] = "list " + std::to_string(i);
                t.check(c.call("POST", "/v1/watchlists", w), "watchlist", c, &t.watchlists);
            }
        });
    }
    // Joined before the first check, because a failing check returns from the test and destroying
    // a running thread object ends the process.
    for (auto& th : threads) th.join();

    // The second count adds failures to successes, so a clean run gives 8 x 15 x 4 = 480; the
    // portfolio posts count only when they fail.
    int failed = 0, answered = 0;
    for (int a = 0; a < ACCOUNTS; ++a) {
        const Tally& t = tallies[std::size_t(a)];
        for (const std::string& f : t.failures) qWarning("account %d: %s", a, f.c_str());
        failed += int(t.failures.size());
        answered += int(t.failures.size()) + t.trades + t.notes + t.note_updates + t.watchlists;
    }
    QVERIFY2(failed == 0, qPrintable(QStringLiteral("%1 of %2 writes failed while others ran").arg(failed).arg(answered)));
    for (int a = 0; a < ACCOUNTS; ++a) {
        const Tally& t = tallies[std::size_t(a)];
        QCOMPARE(t.trades, ROUNDS);
        // Every write answered 2xx is there, and nothing else.
        Client c(base, tokens[std::size_t(a)]);
        QCOMPARE(c.call("GET", "/v1/portfolios/" + std::to_string(portfolio_ids[std::size_t(a)])), 200L);
        QCOMPARE(int(c.json()["trades"].size()), t.trades);
        QCOMPARE(c.call("GET", "/v1/notes?q=edited"), 200L);
        // An update that was answered but lost would leave the old title and lower this count,
        // while the total below would still equal the notes posted.
        QCOMPARE(c.json()["matched"].get<int>(), t.note_updates);
        QCOMPARE(c.json()["total"].get<int>(), t.notes);
        QCOMPARE(c.call("GET", "/v1/watchlists"), 200L);
        QCOMPARE(int(c.json()["watchlists"].size()), t.watchlists);
    }
}

void TestOverlappingWrites::usage_posted_while_saving_trades()
{
    const QString token = new_account(QStringLiteral("one-account@tavrel.test"));
    QVERIFY(!token.isEmpty());
    const std::string base = server_->base_url().toStdString();
    Client setup(base, token);
    QCOMPARE(setup.call("POST", "/v1/portfolios", portfolio("usage and trades")), 201L);
    const long long pid = setup.json().value("id", 0LL);
    QVERIFY(pid > 0);

    // The client's usage flush beside its saves, each as fast as the server answers.
    constexpr int TRADES = 60;
    // One tally per thread, so neither needs a lock.
    Tally trades, usage;
    std::atomic<bool> saving{true};
    std::thread flush([&] {
        Client c(base, token);
        Json events = Json::object();
        // Two events per post, which the row count at the end relies on.
        events["events"] = Json::array({{{"mnemonic", "GP"}, {"symbol", "EQNR:OL"}}, {{"mnemonic", "DES"}}});
        while (saving.load()) usage.check(c.call("POST", "/v1/activity", events), "activity", c, &usage.activity_posts);
    });
    std::thread save([&] {
        Client c(base, token);
        for (int i = 0; i < TRADES; ++i)
            trades.check(c.call("POST", "/v1/portfolios/" + std::to_string(pid) + "/trades", buy(i)), "trade", c,
                         &trades.trades);
        // Lets the flush loop end after the post it is making.
        saving = false;
    });
    save.join();
    flush.join();

    for (const std::string& f : trades.failures) qWarning("%s", f.c_str());
    for (const std::string& f : usage.failures) qWarning("%s", f.c_str());
    QVERIFY2(trades.failures.empty(), qPrintable(QStringLiteral("%1 of %2 trades failed").arg(trades.failures.size()).arg(TRADES)));
    QVERIFY(usage.failures.empty());
    // With no posts at all, the row count below would compare zero with zero and prove nothing.
    QVERIFY(usage.activity_posts > 0);
    QCOMPARE(setup.call("GET", "/v1/portfolios/" + std::to_string(pid)), 200L);
    QCOMPARE(int(setup.json()["trades"].size()), TRADES);
    QSqlQuery q(db_->connection());
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM activity a JOIN accounts u ON u.id = a.account_id "
                                  "WHERE u.email = 'one-account@tavrel.test'")));
    QVERIFY(q.next());
    // Two rows per answered post: 40 posts must leave exactly 80, so a lost or doubled batch
    // shows.
    QCOMPARE(q.value(0).toInt(), 2 * usage.activity_posts);
}

void TestOverlappingWrites::write_refused_as_busy_when_the_database_stays_locked()
{
    const QString token = new_account(QStringLiteral("locked-out@tavrel.test"));
    QVERIFY(!token.isEmpty());
    Client c(server_->base_url().toStdString(), token);
    QCOMPARE(c.call("POST", "/v1/notes", note("before")), 201L);
    const long long nid = c.json().value("id", 0LL);

    // Another process holds the write lock for longer than the server waits for it.
    QSqlQuery lock(db_->connection());
    // IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would take none until its first
    // write.
    QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
    // The client's 30-second limit has to exceed the server's wait for the lock, or this would be
    // 0 instead of 503.
    const long status = c.call("PUT", "/v1/notes/" + std::to_string(nid), note("during"));
    const Json refusal = c.json();
    // Released before anything is compared: a failing check returns at once and would leave the
    // shared connection inside its transaction.
    QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));

    QCOMPARE(status, 503L);
    QVERIFY(refusal.contains("detail") && refusal["detail"].is_string());
    QVERIFY(QString::fromStdString(refusal["detail"].get<std::string>()).contains(QStringLiteral("busy")));
    QCOMPARE(c.call("GET", "/v1/notes?q=during"), 200L);
    QCOMPARE(c.json()["matched"].get<int>(), 0);
    // Once the lock is gone the same write goes through.
    QCOMPARE(c.call("PUT", "/v1/notes/" + std::to_string(nid), note("after")), 200L);
}

// This main creates the application object that Qt's SQL drivers need.
QTEST_MAIN(TestOverlappingWrites)
#include "test_overlapping_writes.moc"
