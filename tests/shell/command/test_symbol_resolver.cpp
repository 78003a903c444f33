// SymbolResolver against the real stand-in server (its security search), over caches of its
// own: exact tickers, tickers with an exchange, names, no match, errors, answers from the
// cache without a request, non-identity entries ignored, and the cache's trip through the
// settings store into a new cache.
#include <QtTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

#include "core/api_client.h"
#include "shell/command/mru_cache.h"
#include "shell/command/symbol_resolver.h"
#include "core/requester.h"
#include "core/settings.h"
#include "support/client/api_probe.h"
#include "support/server_process.h"

namespace {

// Both callbacks write here. Counting them, rather than setting a flag, lets a test tell one
// answer from two, or a success followed by a failure: calls() then gives 2 where exactly 1 is
// expected.
struct Outcome {
    int resolved = 0;
    int failed = 0;
    std::optional<SecuritySummary> summary;
    QString message;
    int calls() const { return resolved + failed; }
};
using OutcomePtr = std::shared_ptr<Outcome>;

// Builds a summary from literal JSON, so a test can plant an entry or feed a helper without asking
// the server. Json::parse throws on malformed text, so a typo in a row fails that test.
SecuritySummary summary(const char* text) { return SecuritySummary(Json::parse(text)); }

// No server listens there: any request through it fails, so a result proves the cache.
const QString DEAD_URL = QStringLiteral("http://127.0.0.1:9");

}  // namespace

// The server, the token and api_ are shared by the whole class, while each test builds its own
// resolver and, where it uses one, its own cache. A test that needs other metadata, another token
// or an unreachable server builds a local ApiClient instead of changing api_.
class SymbolResolverTest : public QObject {
    Q_OBJECT

    ServerProcess server_;
    QString token_;
    std::unique_ptr<ApiClient> api_;
    RequesterId requester_{QStringLiteral("command-bar:")};

    // Starts a resolution; the outcome fills in when a callback runs.
    OutcomePtr start(SymbolResolver& resolver, const QString& symbol,
                     const std::optional<QString>& exchange = std::nullopt,
                     Requester* requester = nullptr)
    {
        // The callbacks hold the outcome through copies of the shared pointer. An answer that
        // arrives after the test has let go of its own copy still writes to live memory.
        auto o = std::make_shared<Outcome>();
        resolver.resolve(
            requester ? *requester : requester_, symbol, exchange,
            [o](const SecuritySummary& s) {
                ++o->resolved;
                o->summary = s;
            },
            [o](const QString& m) {
                ++o->failed;
                o->message = m;
            });
        return o;
    }

    // The waiting form of start(): it returns once an answer has come and a following probe has
    // been answered, so callers can check for exactly one callback. Tests that must tell a
    // synchronous cache hit from a request use start() and look at calls() before the event loop
    // runs.
    OutcomePtr resolve(SymbolResolver& resolver, const QString& symbol,
                       const std::optional<QString>& exchange = std::nullopt)
    {
        auto o = start(resolver, symbol, exchange);
        // The Qt Test check macros leave the enclosing function with a plain return, which does
        // not compile in a function returning a value. The void lambda gives them something to
        // return from. After a failed check the outcome is still returned, possibly with calls()
        // at 0.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(o->calls() > 0, 10000);
            QVERIFY(probe_answered(*api_));  // a second callback would have come before the probe's
        }();
        return o;
    }

private slots:
    // The order matters: the server must run before it can give its token and base URL, and api_
    // is built from both. If a check here fails, Qt Test skips the test functions.
    void initTestCase()
    {
        QVERIFY(server_.start());
        token_ = server_.demo_token();
        QVERIFY(!token_.isEmpty());
        api_ = std::make_unique<ApiClient>(server_.base_url(), token_);
    }

    void cleanupTestCase()
    {
        // The client goes first, so it is not left pointing at a stopped server.
        api_.reset();
        server_.stop();
    }

    // Runs before each test function and each data row. Clearing the settings keeps a cache
    // written by one test from being restored in another.
    void init()
    {
        auto store = open_qsettings();
        store->clear();
        store->sync();
        // What an earlier test left in flight has come back before this one counts requests.
        QVERIFY(probe_answered(*api_));
    }

    void server_search_and_pick_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("exchange");  // empty: none
        QTest::addColumn<long long>("id");
        QTest::addColumn<QStringList>("cached");  // cache keys afterwards, newest last
        // A bare ticker leaves two keys: the typed "EQNR" and then "EQNR:OL" with the exchange
        // from the answer. When the exchange is typed as well, both keys are the same and one
        // entry remains.
        QTest::newRow("exact ticker") << "EQNR" << "" << 1001LL << QStringList{"EQNR", "EQNR:OL"};
        QTest::newRow("ticker with exchange") << "EQNR" << "OL" << 1001LL << QStringList{"EQNR:OL"};
        QTest::newRow("index on its exchange") << "GSPC" << "INDX" << 9001LL << QStringList{"GSPC:INDX"};
        // An id of 0 means the row does not pin the id; the test then checks only the ticker, the
        // name and the keys. This row also shows that keys are stored in upper case.
        QTest::newRow("lower-case text") << "aapl" << "" << 0LL << QStringList{"AAPL", "AAPL:US"};
        QTest::newRow("hyphenated ticker") << "BRK-B" << "US" << 0LL << QStringList{"BRK-B:US"};
        // "EQUINOR" finds the security by name but is not its ticker, so only "EQNR:OL" is
        // remembered and the typed word leaves no key.
        QTest::newRow("name words") << "EQUINOR" << "" << 1001LL << QStringList{"EQNR:OL"};
        QTest::newRow("index") << "GSPC" << "" << 9001LL << QStringList{"GSPC", "GSPC:INDX"};
    }

    void server_search_and_pick()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, exchange);
        QFETCH(long long, id);
        QFETCH(QStringList, cached);
        MruCache cache;
        SymbolResolver resolver(*api_, &cache);
        QCOMPARE(resolver.mru(), &cache);
        const std::optional<QString> ex =
            exchange.isEmpty() ? std::nullopt : std::optional<QString>(exchange);

        auto o = start(resolver, symbol, ex);
        // A cache hit calls back inside resolve(), so a count still at 0 before the event loop has
        // run shows that the answer has to come from a request.
        QCOMPARE(o->calls(), 0);  // nothing cached: it went to the server
        QTRY_COMPARE_WITH_TIMEOUT(o->calls(), 1, 10000);
        QVERIFY(probe_answered(*api_));
        QCOMPARE(o->calls(), 1);
        QVERIFY2(o->resolved == 1, qPrintable(o->message));
        if (id) QCOMPARE(o->summary->id(), id);
        // The name row is the one case where the typed text differs from the ticker found, so its
        // expected value is written out. Upper-casing both sides lets "aapl" match "AAPL".
        QCOMPARE(o->summary->ticker().toUpper(), symbol == "EQUINOR" ? QString("EQNR") : symbol.toUpper());
        QVERIFY(!o->summary->text_member("name").isEmpty());  // the server's object, kept whole
        QCOMPARE(QStringList(cache.keys()), cached);
    }

    // An exchange that was asked for and has no exact ticker: another listing is picked only
    // when the exchange exists (a market of the metadata or the exchange of a result), else
    // the resolution fails naming it and the cache is left alone.
    void asked_exchange_must_exist_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("exchange");
        QTest::addColumn<bool>("meta");
        QTest::addColumn<QString>("expected");  // the picked symbol, or the failure
        // "US" is among the markets given to the client, so the exchange counts as existing and
        // the listing in OL is accepted. The last row asks the same without metadata and fails,
        // because no result is on "US" either.
        QTest::newRow("known market, listed elsewhere") << "DNB" << "US" << true << "DNB.OL";
        QTest::newRow("unknown exchange") << "EQNR" << "XX" << true << "unknown exchange 'XX'";
        QTest::newRow("lower-case unknown exchange") << "eqnr" << "xx" << true << "unknown exchange 'XX'";
        QTest::newRow("no metadata to tell") << "DNB" << "US" << false << "unknown exchange 'US'";
    }

    void asked_exchange_must_exist()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, exchange);
        QFETCH(bool, meta);
        QFETCH(QString, expected);
        // A client of its own, because the metadata would otherwise stay on api_ and change what
        // later rows and tests see.
        ApiClient api(server_.base_url(), token_);
        if (meta) api.set_meta(Json::parse(R"({"markets": [{"exchange": "OL"}, {"exchange": "US"}]})"));
        MruCache cache;
        SymbolResolver resolver(api, &cache);
        auto o = resolve(resolver, symbol, exchange);
        QCOMPARE(o->calls(), 1);
        // A blank in the expected text marks a failure message, since the picked symbols contain
        // none. "DNB.OL" takes the else branch, "unknown exchange 'XX'" this one.
        if (expected.contains(QLatin1Char(' '))) {
            QCOMPARE(o->failed, 1);
            QCOMPARE(o->message, expected);
            QCOMPARE(cache.size(), 0);
        } else {
            QCOMPARE(o->resolved, 1);
            QCOMPARE(o->summary->symbol(), expected);
        }
        api.close();
    }

    // resolve_pending hands over the answer and leaves the cache as it was until the caller
    // commits: a fresh answer is stored, a hit becomes the newest only then.
    void pending_resolutions_change_the_cache_only_on_commit()
    {
        MruCache cache;
        // AAPL goes in first so that MSFT is the newest. Asking for AAPL then has a visible effect
        // on the order, which would not show if it were already the newest.
        cache.put(QStringLiteral("AAPL:US"), summary(R"({"id": 7, "ticker": "AAPL", "exchange": "US", "symbol": "AAPL"})"));
        cache.put(QStringLiteral("MSFT:US"), summary(R"({"id": 8, "ticker": "MSFT", "exchange": "US", "symbol": "MSFT"})"));
        SymbolResolver resolver(*api_, &cache);
        std::function<void()> commit;
        std::optional<SecuritySummary> got;
        const auto take = [&](const SecuritySummary& s, const std::function<void()>& c) {
            got = s;
            commit = c;
        };

        // A hit answers at once; the order changes only with the commit.
        resolver.resolve_pending(requester_, QStringLiteral("AAPL"), QStringLiteral("US"), take, {});
        // Checked without running the event loop, which is what proves that the hit was delivered
        // during the call.
        QVERIFY(got && commit);
        QCOMPARE(cache.newest()->first, QStringLiteral("MSFT:US"));
        commit();
        QCOMPARE(cache.newest()->first, QStringLiteral("AAPL:US"));

        // A search answer is stored only with the commit.
        got.reset();
        // Both are emptied so that the values left by the hit cannot satisfy the wait below or be
        // committed a second time.
        commit = {};
        resolver.resolve_pending(requester_, QStringLiteral("EQNR"), QStringLiteral("OL"), take, {});
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10000);
        QCOMPARE(QStringList(cache.keys()), (QStringList{"MSFT:US", "AAPL:US"}));
        commit();
        QCOMPARE(cache.newest()->first, QStringLiteral("EQNR:OL"));
    }

    void identity_answers_come_from_the_cache()
    {
        MruCache cache;
        SymbolResolver resolver(*api_, &cache);
        auto first = resolve(resolver, QStringLiteral("EQNR"), QStringLiteral("OL"));
        QCOMPARE(first->resolved, 1);

        // A resolver whose client cannot reach any server still answers, synchronously.
        ApiClient dead(DEAD_URL, QString());
        SymbolResolver offline(dead, &cache);
        // The lower-case pair must hit the same "EQNR:OL" entry, so lookups do not depend on the
        // case typed. Each pass checks the result straight after start(), with no wait in which a
        // request could have answered.
        for (const auto& [symbol, exchange] :
             {std::pair<QString, std::optional<QString>>{"EQNR", QStringLiteral("OL")},
              {"eqnr", QStringLiteral("ol")}}) {
            auto o = start(offline, symbol, exchange);
            QCOMPARE(o->resolved, 1);
            QCOMPARE(o->summary, *first->summary);
        }
        // A bare "EQNR" was never an identity key here: it asks the (dead) server.
        auto bare = start(offline, QStringLiteral("EQNR"));
        // The cache holds only "EQNR:OL", since the first resolution named its exchange. The bare
        // ticker is another key, so this is a miss and the failure arrives later from the network.
        QCOMPARE(bare->calls(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(bare->failed, 1, 10000);
        QVERIFY2(bare->message.startsWith(QStringLiteral("resolver: network: ")),
                 qPrintable(bare->message));
    }

    void names_are_never_remembered_under_the_typed_text()
    {
        MruCache cache;
        SymbolResolver resolver(*api_, &cache);
        QCOMPARE(resolve(resolver, QStringLiteral("EQUINOR"))->resolved, 1);
        QCOMPARE(cache.keys(), QList<QString>{"EQNR:OL"});
        // Same resolver and same cache as before: the entry under "EQNR:OL" must not answer for
        // the name, even though that name led to it a moment ago.
        auto again = start(resolver, QStringLiteral("EQUINOR"));
        QCOMPARE(again->calls(), 0);  // searches again
        QTRY_COMPARE_WITH_TIMEOUT(again->resolved, 1, 10000);
    }

    void non_identity_entries_are_ignored_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("exchange");
        QTest::addColumn<QString>("stored");
        // An entry whose summary carries another ticker than its key.
        QTest::newRow("other ticker") << "T:US" << "T" << "US"
                                      << R"({"id":1,"ticker":"A","exchange":"US"})";
        // A ticker outside the symbol grammar would be an identity for its own odd key.
        QTest::newRow("ticker holding the exchange") << "AAPL:US" << "AAPL" << "US"
                                                     << R"({"id":1,"ticker":"AAPL:US"})";
        // The stored symbol equals the key, but without a ticker the entry does not count as an
        // identity.
        QTest::newRow("no ticker") << "AAPL" << "AAPL" << "" << R"({"id":1,"symbol":"AAPL"})";
    }

    void non_identity_entries_are_ignored()
    {
        QFETCH(QString, key);
        QFETCH(QString, symbol);
        QFETCH(QString, exchange);
        QFETCH(QString, stored);
        MruCache cache;
        // put() stores the pair as given, without the resolver's identity check, which is how a
        // wrong entry gets under this key. Its id of 1 marks it, so the id check further down
        // tells a server answer from the planted one.
        cache.put(key, summary(stored.toUtf8().constData()));
        SymbolResolver resolver(*api_, &cache);
        auto o = start(resolver, symbol,
                       exchange.isEmpty() ? std::nullopt : std::optional<QString>(exchange));
        QCOMPARE(o->calls(), 0);  // not taken from the cache
        QTRY_COMPARE_WITH_TIMEOUT(o->resolved, 1, 10000);
        QCOMPARE(o->summary->ticker(), symbol);
        QVERIFY(o->summary->id() != 1LL);
        // The server's identity answer replaced the entry.
        QCOMPARE(cache.get(key)->ticker(), symbol);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");  // "ok": the demo token
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("message");  // prefix
        QTest::newRow("no match") << "" << "ok" << "XYZ" << "no security matches 'XYZ'";
        QTest::newRow("no match with a quote")
            << "" << "ok" << "O'NEIL" << "no security matches \"O'NEIL\"";
        QTest::newRow("unauthorized") << "" << "bad-token" << "EQNR" << "resolver: 401: ";
        QTest::newRow("unreachable") << DEAD_URL << "" << "EQNR" << "resolver: network: ";
    }

    void failures()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(QString, symbol);
        QFETCH(QString, message);
        // An empty url stands for the running server and "ok" for its demo token, because neither
        // is known when the data rows are built from literals.
        ApiClient api(url.isEmpty() ? server_.base_url() : url, token == "ok" ? token_ : token);
        MruCache cache;
        SymbolResolver resolver(api, &cache);
        auto o = resolve(resolver, symbol);
        QCOMPARE(o->calls(), 1);
        QCOMPARE(o->failed, 1);
        QVERIFY2(o->message.startsWith(message), qPrintable(o->message));
        // Messages starting with "resolver" end in error text that the rows do not fix, so only
        // their prefix is compared. The "no match" messages must be equal in full, including the
        // switch to double quotes when the symbol holds an apostrophe.
        if (!message.startsWith(QStringLiteral("resolver"))) QCOMPARE(o->message, message);
        QCOMPARE(cache.size(), 0);
    }

    void a_resolver_without_cache_always_asks()
    {
        // The planted id 1 differs from the server's 1001, so the result shows which source
        // answered. The resolver is given no cache and must neither read this entry nor replace
        // it.
        MRU.put(QStringLiteral("EQNR:OL"), summary(R"({"id":1,"ticker":"EQNR","exchange":"OL"})"));
        SymbolResolver resolver(*api_);
        QVERIFY(!resolver.mru());
        // The second round would be answered synchronously if the first answer had been remembered
        // somewhere the resolver looks.
        for (int i = 0; i < 2; ++i) {
            auto o = start(resolver, QStringLiteral("EQNR"), QStringLiteral("OL"));
            QCOMPARE(o->calls(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(o->resolved, 1, 10000);
            QCOMPARE(o->summary->id(), 1001LL);
        }
        QCOMPARE(MRU.size(), 1);
        QCOMPARE(MRU.get(QStringLiteral("EQNR:OL"))->id(), 1LL);
    }

    void a_dropped_answer_runs_no_callback()
    {
        MruCache cache;
        SymbolResolver resolver(*api_, &cache);
        // A requester of its own, so the bump does not touch requester_, which the other tests
        // share.
        RequesterId bar(QStringLiteral("command-bar:"));
        // Earlier tests have already searched on this server, so the wait below compares with a
        // starting count instead of expecting 1.
        const int searches = server_.answered("GET", QStringLiteral("/v1/securities"));
        auto o = start(resolver, QStringLiteral("AAPL"), std::nullopt, &bar);
        // The bump comes before control returns to the event loop, so the answer cannot have been
        // delivered yet and is stale when it arrives.
        bar.bump();  // a newer command supersedes it
        // The search has been answered, and its answer delivered or dropped before a probe's.
        QTRY_VERIFY_WITH_TIMEOUT(server_.answered("GET", QStringLiteral("/v1/securities")) > searches, 10000);
        QVERIFY(probe_answered(*api_));
        QCOMPARE(o->calls(), 0);
        QCOMPARE(cache.size(), 0);
    }

    void the_cache_survives_the_settings_store()
    {
        MruCache cache;
        SymbolResolver resolver(*api_, &cache);
        // "T" without an exchange stores "T" and then "T:US"; the EQNR request adds "EQNR:OL" as
        // the newest. The restored cache must show these three keys in the same order.
        QCOMPARE(resolve(resolver, QStringLiteral("T"))->resolved, 1);
        QCOMPARE(resolve(resolver, QStringLiteral("EQNR"), QStringLiteral("OL"))->resolved, 1);
        cache.write_to_settings();

        MruCache restored;
        restored.restore_from_settings();
        QCOMPARE(restored.keys(), (QList<QString>{"T", "T:US", "EQNR:OL"}));
        QCOMPARE(restored.newest()->first, QStringLiteral("EQNR:OL"));

        ApiClient dead(DEAD_URL, QString());
        SymbolResolver offline(dead, &restored);
        auto o = start(offline, QStringLiteral("T"), QStringLiteral("US"));
        QCOMPARE(o->resolved, 1);
        // Comparing the dumped JSON covers every member of the server's object, so a field lost in
        // the settings would show, not just a changed ticker or id.
        QCOMPARE(o->summary->json().dump(), cache.get(QStringLiteral("T:US"))->json().dump());
    }

    void pick_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("exchange");
        QTest::addColumn<int>("picked");  // index into the results, -1 for none
        // Ticker and exchange both match without regard to case: "de" finds the third result,
        // "eqnr" on "De". The first result is on "DE" too, but its ticker "EQNRX" is not exact.
        QTest::newRow("exact on the requested exchange") << "EQNR" << "de" << 2;
        QTest::newRow("first exact when none on the exchange") << "EQNR" << "XX" << 1;
        QTest::newRow("first exact without exchange") << "eqnr" << "" << 1;
        // "EQ" equals none of the tickers, so the order of the results decides and the exchange
        // asked for plays no part: "EQNRX" on DE wins although OL was requested.
        QTest::newRow("server's first without exact") << "EQ" << "OL" << 0;
    }

    void pick()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, exchange);
        QFETCH(int, picked);
        // Each id equals its position in the list, so the picked id can be compared directly with
        // the expected index.
        const QList<SecuritySummary> results{
            summary(R"({"id":0,"ticker":"EQNRX","exchange":"DE"})"),
            summary(R"({"id":1,"ticker":"EQNR","exchange":"OL"})"),
            summary(R"({"id":2,"ticker":"eqnr","exchange":"De"})"),
        };
        const auto ex = exchange.isEmpty() ? std::nullopt : std::optional<QString>(exchange);
        const auto p = SymbolResolver::_pick(results, symbol, ex);
        QVERIFY(p);
        QCOMPARE(p->id(), static_cast<long long>(picked));
        // No results is the one case here that gives no pick; with results there is at least the
        // first to fall back on.
        QVERIFY(!SymbolResolver::_pick({}, symbol, ex));
    }

    void identity_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("identity");
        const QString t = R"({"ticker":"T","exchange":"US"})";
        QTest::newRow("ticker") << "T" << t << true;
        QTest::newRow("ticker and exchange") << "t:us" << t << true;
        QTest::newRow("other exchange") << "T:OL" << t << false;
        QTest::newRow("name") << "EQUINOR" << R"({"ticker":"EQNR","exchange":"OL"})" << false;
        QTest::newRow("isin") << "NO0010096985" << R"({"ticker":"EQNR","exchange":"OL"})" << false;
        // Joining ticker, colon and an empty exchange would give exactly "T:", so an empty
        // exchange has to be refused and not just compared. The empty ticker in the next row
        // equals its empty key in the same way.
        QTest::newRow("no exchange") << "T:" << R"({"ticker":"T","exchange":""})" << false;
        QTest::newRow("empty ticker") << "" << R"({"ticker":"","exchange":"US"})" << false;
        QTest::newRow("null ticker") << "T" << R"({"ticker":null})" << false;
    }

    void identity()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(bool, identity);
        QCOMPARE(SymbolResolver::_is_identity(key, summary(stored.toUtf8().constData())), identity);
    }

    void remember_keeps_server_text_out_of_the_cache_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("cached");
        QTest::newRow("identity then canonical")
            << "BRK-B" << R"({"ticker":"BRK-B","exchange":"US"})" << QStringList{"BRK-B", "BRK-B:US"};
        // With no exchange in the answer there is no second key to build, so the ticker stands
        // alone.
        QTest::newRow("no exchange") << "GOLD" << R"({"ticker":"GOLD"})" << QStringList{"GOLD"};
        // Here and in the next row the key equals the ticker, so equality alone would let it in.
        // It is the characters of the ticker that keep it out: a colon would make it look like a
        // ticker with its exchange.
        QTest::newRow("colon in ticker") << "EQNR:OL" << R"({"ticker":"EQNR:OL"})" << QStringList{};
        QTest::newRow("blank in ticker") << "EQNR OL" << R"({"ticker":"EQNR OL","exchange":"US"})"
                                         << QStringList{};
        // The odd exchange rules out the whole answer: not even the plain "EQNR" key is stored,
        // though it matches the ticker.
        QTest::newRow("odd exchange") << "EQNR" << R"({"ticker":"EQNR","exchange":"O L"})"
                                      << QStringList{};
        QTest::newRow("non-ASCII ticker") << "ÅF" << R"({"ticker":"ÅF","exchange":"ST"})"
                                          << QStringList{};
    }

    void remember_keeps_server_text_out_of_the_cache()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QStringList, cached);
        MruCache cache;
        SymbolResolver resolver(*api_, &cache);
        resolver._remember(key, summary(stored.toUtf8().constData()));
        QCOMPARE(QStringList(cache.keys()), cached);
    }
};

QTEST_MAIN(SymbolResolverTest)
#include "test_symbol_resolver.moc"
