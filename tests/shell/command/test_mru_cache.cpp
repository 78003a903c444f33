// The symbol cache: key case, recency, capacity, the stored form and its tolerant reader, and
// the round trip through the settings store.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "shell/command/mru_cache.h"
#include "core/settings.h"

namespace {

// The symbol is derived as ticker, dot, exchange, for example "EQNR.OL", while the cache keys in
// these tests use a colon. Tests that don't look at the id leave it at 1.
SecuritySummary summary(const char* ticker, const char* exchange, long long id = 1)
{
    Json j = Json::object();
    j["id"] = id;
    j["ticker"] = ticker;
    j["exchange"] = exchange;
    j["symbol"] = std::string(ticker) + "." + exchange;
    return SecuritySummary(j);
}

}  // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name without that
// ending, which Qt Test then runs once per row.
class MruCacheTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and data row, so nothing written by the
    // settings test can leak into another run. sync() pushes the clearing out to the backing
    // storage straight away.
    void init()
    {
        auto store = open_qsettings();
        store->clear();
        store->sync();
    }

    void keys_are_upper_cased_and_a_hit_becomes_newest()
    {
        MruCache cache;
        QVERIFY(!cache.newest());
        QVERIFY(!cache.get(QStringLiteral("EQNR:OL")));

        cache.put(QStringLiteral("eqnr:ol"), summary("EQNR", "OL", 1001));
        cache.put(QStringLiteral("AAPL"), summary("AAPL", "US", 2001));
        QCOMPARE(cache.newest()->first, QStringLiteral("AAPL"));

        // A hit also reorders. AAPL was newest, and this lookup moves EQNR:OL behind it, since
        // keys() lists the oldest first.
        const auto hit = cache.get(QStringLiteral("Eqnr:Ol"));
        QVERIFY(hit);
        QCOMPARE(hit->id(), 1001LL);
        QCOMPARE(cache.newest()->first, QStringLiteral("EQNR:OL"));
        QCOMPARE(cache.keys(), (QList<QString>{"AAPL", "EQNR:OL"}));

        // Replacing a key keeps one entry, with the new summary, newest.
        cache.put(QStringLiteral("aapl"), summary("AAPL", "US", 2002));
        cache.put(QStringLiteral("EQNR:OL"), summary("EQNR", "OL", 1001));
        // The third put under one key: ids 2001, 2002 and 2003 went in as AAPL, aapl and AAPL.
        // Size stays 2 and only 2003 remains.
        cache.put(QStringLiteral("AAPL"), summary("AAPL", "US", 2003));
        QCOMPARE(cache.size(), 2);
        QCOMPARE(cache.newest()->second.id(), 2003LL);
    }

    void capacity_drops_the_oldest()
    {
        MruCache cache;
        // The <= runs one put past the capacity, so S0 is pushed out and S1 is the oldest entry
        // left.
        for (int i = 0; i <= MruCache::DEFAULT_CAPACITY; ++i)
            cache.put(QStringLiteral("S%1").arg(i), summary("S", "US", i));
        QCOMPARE(cache.size(), MruCache::DEFAULT_CAPACITY);
        QVERIFY(!cache.get(QStringLiteral("S0")));
        QVERIFY(cache.get(QStringLiteral("S1")));

        // A refreshed entry survives while an older one goes.
        MruCache small(2);
        small.put(QStringLiteral("A"), summary("A", "US"));
        small.put(QStringLiteral("B"), summary("B", "US"));
        // This lookup is what saves A. It makes B the oldest, so adding C to the full cache drops
        // B.
        QVERIFY(small.get(QStringLiteral("A")));
        small.put(QStringLiteral("C"), summary("C", "US"));
        QCOMPARE(small.keys(), (QList<QString>{"A", "C"}));
    }

    void restore_keeps_readable_pairs_only_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("keys");
        const QString good = QStringLiteral(R"(["EQNR:OL",{"ticker":"EQNR","exchange":"OL"}])");
        QTest::newRow("good, three elements, number")
            << QVariant(QStringLiteral("[%1,[\"A\",{},1],7]").arg(good)) << QStringList{"EQNR:OL"};
        // "a" and "A" become the same key. The later pair replaces the first and takes its own
        // position after B, giving B, A instead of A, B.
        QTest::newRow("pair order kept, later duplicate wins its place")
            << QVariant(QStringLiteral(R"([["a",{}],["b",{}],["A",{"x":1}]])"))
            << QStringList{"B", "A"};
        QTest::newRow("key not text, summary not object")
            << QVariant(QStringLiteral(R"([[1,{}],["B",[]],["C",null],["D",{}]])"))
            << QStringList{"D"};
        // The outer array is never closed, so the whole text fails to parse and the complete pair
        // inside it is not salvaged.
        QTest::newRow("not JSON") << QVariant(QStringLiteral("[[\"A\",{}")) << QStringList{};
        QTest::newRow("JSON object") << QVariant(QStringLiteral(R"({"A":{}})")) << QStringList{};
        QTest::newRow("empty text") << QVariant(QString()) << QStringList{};
        QTest::newRow("missing") << QVariant() << QStringList{};
        QTest::newRow("not text") << QVariant(42) << QStringList{};
        // QVariant can turn a one-element string list into text. Even then the result is a single
        // bare pair, whose two elements are a string and an object, not pairs.
        QTest::newRow("list value") << QVariant(QStringList{good}) << QStringList{};
    }

    void restore_keeps_readable_pairs_only()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, keys);
        MruCache cache;
        // This entry must vanish in every row: restore replaces the contents, and unreadable input
        // leaves the cache empty instead of keeping what it held.
        cache.put(QStringLiteral("OLD"), summary("OLD", "US"));
        MruCache& same = cache.restore(stored);
        QCOMPARE(&same, &cache);
        QCOMPARE(QStringList(cache.keys()), keys);
        QCOMPARE(QStringList(MruCache::load(stored).keys()), keys);
    }

    void dump_round_trips_whole_summaries_in_ascii()
    {
        MruCache cache;
        // The members are deliberately out of alphabetical order. An object that sorted its keys
        // would start with "alpha", and the prefix check on "ticker" below would fail.
        Json odd = Json::parse(R"({"ticker":"ORSTED","name":"Ørsted A/S","zeta":[1,2.5],"alpha":null,"exchange":"CO"})");
        cache.put(QStringLiteral("orsted:co"), SecuritySummary(odd));
        cache.put(QStringLiteral("AAPL"), summary("AAPL", "US", 2001));

        const QString text = cache.dump();
        for (QChar c : text) QVERIFY(c.unicode() < 0x80);
        QVERIFY(text.contains(QStringLiteral("\\u00d8rsted")));
        QVERIFY(text.startsWith(QStringLiteral("[[\"ORSTED:CO\",{\"ticker\"")));

        MruCache back = MruCache::load(text, 5);
        QCOMPARE(back.capacity(), 5);
        QCOMPARE(back.keys(), cache.keys());
        // Member order and members the client never reads survive.
        QCOMPARE(back.get(QStringLiteral("ORSTED:CO"))->json().dump(), odd.dump());
        // The lookup just above moved ORSTED:CO to newest, so back no longer matches the first
        // text. It is therefore compared with a reload of its own dump.
        QCOMPARE(back.dump(), MruCache::load(back.dump()).dump());
    }

    void round_trips_through_the_settings_store()
    {
        MruCache cache;
        cache.put(QStringLiteral("EQNR"), summary("EQNR", "OL", 1001));
        // One security under two keys makes two entries, because identity is the key and not the
        // summary.
        cache.put(QStringLiteral("EQNR:OL"), summary("EQNR", "OL", 1001));
        cache.write_to_settings();

        auto store = open_qsettings();
        QCOMPARE(store->value(QString::fromLatin1(MRU_SETTINGS_KEY)).toString(), cache.dump());

        MruCache fresh;
        fresh.put(QStringLiteral("STALE"), summary("STALE", "US"));
        // STALE must be gone afterwards, so restoring from the store replaces entries just as
        // restoring from a value does. The store is only lent here and stays owned by the local
        // variable.
        fresh.restore_from_settings(store.get());
        QCOMPARE(fresh.keys(), cache.keys());
        QCOMPARE(fresh.newest()->second, cache.newest()->second);
    }
};

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp file, not in a header.
QTEST_MAIN(MruCacheTest)
#include "test_mru_cache.moc"
