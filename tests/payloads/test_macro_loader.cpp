/*
 * Checks macro series loading at two levels. The helpers that turn points into table rows, dates
 * and ages run on fixed inputs, while the loading tests talk to a server process started once for
 * the whole run. A loading test builds its own loader with make_load, calls start and waits on a
 * change counter that rises by one for each answer or failure, which is how it knows the replies
 * are in. Other tests skip the network and hand JSON or errors straight to the loader's arrival
 * methods. The server and its log are shared, so request counts depend on which tests ran before.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "payloads/macro_loader.h"
#include "core/api_client.h"
#include "core/requester.h"
#include "support/client/api_probe.h"
#include "support/server_process.h"
#include "core/formatters.h"

using namespace macro;

// Lets a Series travel through QVariant, which addColumn<Series> and QFETCH need. The macro has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Series)

namespace {

// The optional is dereferenced without a check, so pass only text that iso_to_epoch can read as a
// date.
double day(const char* iso) { return *iso_to_epoch(QString::fromLatin1(iso)); }

// A missing QVariant compares as "missing"; a number compares to 1e-9.
bool same_change(const QVariant& got, const QVariant& want)
{
    // An invalid QVariant converts to 0.0, so a missing change has to be told apart by validity
    // and not by its number.
    if (!want.isValid()) return !got.isValid();
    // The tolerance is needed because expected changes are written as decimals: 10.4 - 10.0 is not
    // exactly 0.4 in binary. The validity test stops a missing value from passing as a change of
    // 0.
    return got.isValid() && std::abs(got.toDouble() - want.toDouble()) < 1e-9;
}

}  // namespace

// Qt Test runs the slots in the order they are declared here, and a slot ending in _data fills the
// table for the slot of the same name. Moving a test that calls start can upset the exact request
// counts of another.
class TestMacroLoader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void series_row_changes_data();
    void series_row_changes();
    void series_row_scale_and_shape();
    void series_row_without_points();

    void epoch_to_iso_west_of_greenwich();
    void age_and_fmt_age_data();
    void age_and_fmt_age();

    void start_deduplicates_and_adds_recession();
    void start_with_recession_key_requests_it_once();
    void unknown_and_hostile_keys_fail_alone();
    void same_failure_recorded_once();
    void unexpected_shapes();
    void recession_state();
    void stale_keys_in_given_order();

private:
    // One loader with what it was built from. Members are destroyed from the bottom up, so the
    // loader goes before the panel id it was given.
    struct Load {
        std::unique_ptr<RequesterId> panel;
        std::unique_ptr<MacroLoader> loader;
        int changes = 0;
    };
    std::unique_ptr<Load> make_load();
    int count_requests(const QString& path_line);

    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<ApiClient> api_;
};

void TestMacroLoader::initTestCase()
{
    // The order matters: the token and base URL come from the running server. A failed QVERIFY
    // here leaves the function, and Qt Test then runs none of the test slots.
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    const QString token = server_->demo_token();
    QVERIFY(!token.isEmpty());
    api_ = std::make_unique<ApiClient>(server_->base_url(), token);
}

void TestMacroLoader::cleanupTestCase()
{
    // The client goes first, while the server it points at still exists.
    api_.reset();
    server_.reset();
}

std::unique_ptr<TestMacroLoader::Load> TestMacroLoader::make_load()
{
    auto load = std::make_unique<Load>();
    load->panel = std::make_unique<RequesterId>(QStringLiteral("test:"));
    // The callback captures the address of the heap object, not of the local unique_ptr, so it
    // stays right when ownership moves to the caller. The counter must outlive the loader's use of
    // the callback, which holding both in one Load provides.
    Load* raw = load.get();
    load->loader = std::make_unique<MacroLoader>(*api_, *load->panel, [raw] { ++raw->changes; });
    return load;
}

int TestMacroLoader::count_requests(const QString& path)
{
    const QString log = QString::fromUtf8(server_->output());
    // The trailing space ends the match at the end of the path, so a longer path or one followed
    // by a query string is not counted. The log covers the server's whole run, not one test.
    return log.count(QStringLiteral("GET %1 ").arg(path));
}

void TestMacroLoader::series_row_changes_data()
{
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<double>("short_back");
    QTest::addColumn<Series>("points");
    QTest::addColumn<QVariant>("dshort");
    QTest::addColumn<QVariant>("dlong");

    // A year back from 2024-06-01 is 2023-06-01 06:00; the monthly tolerance is 16 days.
    QTest::newRow("year-back print 20 days off: no long change")
        << "M" << 0.0 << Series{{day("2023-05-12"), 3.0}, {day("2024-06-01"), 4.0}} << QVariant(1.0) << QVariant();
    QTest::newRow("year-back print 10 days off: long change")
        << "M" << 0.0 << Series{{day("2023-05-22"), 3.0}, {day("2024-06-01"), 4.5}} << QVariant(1.5) << QVariant(1.5);
    QTest::newRow("year back across a non-leap year lands on the same month")
        << "M" << 0.0 << Series{{day("2022-06-01"), 2.0}, {day("2023-05-01"), 2.5}, {day("2023-06-01"), 3.0}}
        << QVariant(0.5) << QVariant(1.0);
    QTest::newRow("short_back 0: change between two consecutive months")
        << "M" << 0.0 << Series{{day("2024-04-01"), 10.0}, {day("2024-05-01"), 10.4}} << QVariant(0.4) << QVariant();
    // The one-day lookback from a Monday targets Sunday; the newest point never answers its
    // own lookback, so the change is Monday against Friday.
    QTest::newRow("daily one-day change on a Monday is against Friday")
        << "D" << DAY
        << Series{{day("2024-06-06"), 4.40}, {day("2024-06-07"), 4.45}, {day("2024-06-10"), 4.52}}
        << QVariant(4.52 - 4.45) << QVariant();
    QTest::newRow("daily, previous print outside the tolerance")
        << "D" << DAY << Series{{day("2024-05-20"), 4.0}, {day("2024-06-10"), 4.5}} << QVariant() << QVariant();
    QTest::newRow("single point: no short change")
        << "M" << 0.0 << Series{{day("2024-06-01"), 4.0}} << QVariant() << QVariant();
}

void TestMacroLoader::series_row_changes()
{
    QFETCH(QString, frequency);
    QFETCH(double, short_back);
    QFETCH(Series, points);
    QFETCH(QVariant, dshort);
    QFETCH(QVariant, dlong);
    // The scale of 1.0 leaves values unchanged, so the expected changes are plain differences of
    // the points. The year is the long lookback; the short one comes from the table.
    SeriesSpec spec{QStringLiteral("US.X"), QStringLiteral("X"), frequency, 1.0, short_back, YEAR};
    const SeriesRow row = series_row(spec, points);
    QVERIFY2(same_change(row.value("dshort"), dshort), qPrintable(row.value("dshort").toString()));
    QVERIFY2(same_change(row.value("dlong"), dlong), qPrintable(row.value("dlong").toString()));
    // back() needs at least one point, which each table row supplies; the empty series has its own
    // test.
    QCOMPARE(row.value("latest").toDouble(), points.back().second);
}

void TestMacroLoader::series_row_scale_and_shape()
{
    Series points;
    for (int m = 1; m <= 12; ++m)
        points.emplace_back(day(qPrintable(QStringLiteral("2023-%1-01").arg(m, 2, 10, QLatin1Char('0')))), 1000.0 * m);
    points.emplace_back(day("2024-01-01"), 20000.0);
    // The spec stops after the scale, so both lookbacks take their defaults. With these points
    // they give the previous print for the short change and the one a year earlier for the long
    // change.
    SeriesSpec spec{QStringLiteral("US.FED.ASSETS"), QStringLiteral("Assets"), QStringLiteral("M"), 1000.0};
    const SeriesRow row = series_row(spec, points, 5);
    QCOMPARE(row.value("name").toString(), QStringLiteral("Assets"));
    QCOMPARE(row.value("latest").toDouble(), 20.0);
    // Points are divided by the scale before the changes are taken: 20000 / 1000 = 20 against
    // December's 12000 / 1000 = 12 gives 8. The long change uses January 2023, 1000 / 1000 = 1,
    // and gives 19.
    QCOMPARE(row.value("dshort").toDouble(), 20.0 - 12.0);
    QCOMPARE(row.value("dlong").toDouble(), 20.0 - 1.0);
    const QVariantList spark = row.value("spark").toList();
    QCOMPARE(spark.size(), 5);
    // The last argument of series_row limits the spark to the newest five points, oldest first and
    // scaled too: 9, 10, 11, 12, 20.
    QCOMPARE(spark.first().toDouble(), 9.0);
    QCOMPARE(spark.last().toDouble(), 20.0);
    QCOMPARE(row.value("date").toString(), QStringLiteral("2024-01-01"));
    QCOMPARE(row.value("command").toString(), QStringLiteral("ECWB US.FED.ASSETS"));
}

void TestMacroLoader::series_row_without_points()
{
    const SeriesRow row = series_row(SeriesSpec{QStringLiteral("US.X"), QStringLiteral("X")}, {});
    // With no points, the row carries its name and no other key, so a lookup of "latest" or a
    // change gives an invalid QVariant, not a zero.
    QCOMPARE(row.keys(), QStringList{QStringLiteral("name")});
}

void TestMacroLoader::epoch_to_iso_west_of_greenwich()
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "America/Los_Angeles");
    // The C library picks up the changed TZ here.
    tzset();
    // Midnight UTC is still the previous afternoon in Los Angeles, so a conversion that used local
    // time on one side would return the day before. The list spans both sides of the epoch, where
    // the seconds turn negative, and a leap day.
    for (const char* iso : {"1999-12-31", "1970-01-01", "1969-12-31", "2024-02-29"})
        QCOMPARE(epoch_to_iso(day(iso)), QString::fromLatin1(iso));
    // Clocks go forward in this zone on that date, so the local day has 23 hours. Counted from
    // local midnight, 23 hours later would already be 2024-03-11; counted in UTC it is still the
    // 10th.
    QCOMPARE(epoch_to_iso(day("2024-03-10") + 23 * 3600.0), QStringLiteral("2024-03-10"));
    qputenv("TZ", saved);
    tzset();
}

void TestMacroLoader::age_and_fmt_age_data()
{
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QVariant>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("12 days old") << "2024-05-20" << QVariant(12LL) << "12d";
    QTest::newRow("date-time text reads its date") << "2024-06-01T23:59:00Z" << QVariant(0LL) << "0d";
    QTest::newRow("3 days ahead") << "2024-06-04" << QVariant(-3LL) << "3d ahead";
    QTest::newRow("not a date") << "soon" << QVariant() << QString::fromUtf8("\u2014");
    QTest::newRow("empty") << "" << QVariant() << QString::fromUtf8("\u2014");
}

void TestMacroLoader::age_and_fmt_age()
{
    QFETCH(QString, iso);
    QFETCH(QVariant, days);
    QFETCH(QString, text);
    // The reference day is passed in, so the table does not depend on the clock: 2024-05-20 to
    // 2024-06-01 is 12 days, and a later date gives a negative age.
    const auto got = age_days(iso, QDate(2024, 6, 1));
    QCOMPARE(got.has_value(), days.isValid());
    if (got) QCOMPARE(*got, days.toLongLong());
    // The optional goes in as it is; an age that could not be read must come out as a dash, not as
    // "0d".
    QCOMPARE(fmt_age(got), text);
}

void TestMacroLoader::start_deduplicates_and_adds_recession()
{
    auto load = make_load();
    MacroLoader& loader = *load->loader;
    loader.start({QStringLiteral("US.UNRATE"), QStringLiteral("US.PAYEMS"), QStringLiteral("US.UNRATE")});
    QVERIFY(loader.requested(QStringLiteral("US.UNRATE")));
    QVERIFY(loader.requested(RECESSION_KEY));
    // One latest answer and three observations answers, each followed by one change.
    QTRY_COMPARE_WITH_TIMEOUT(load->changes, 4, 15000);
    QVERIFY2(loader.errors.isEmpty(), qPrintable(loader.errors.join('\n')));
    QVERIFY(loader.latest_arrived);
    // The recession series that start added is missing from latest but present in levels, hence
    // two keys here and three there.
    QCOMPARE(QSet<QString>(loader.latest.keyBegin(), loader.latest.keyEnd()),
             (QSet<QString>{QStringLiteral("US.UNRATE"), QStringLiteral("US.PAYEMS")}));
    QCOMPARE(loader.levels.size(), 3);
    const Series& unrate = loader.levels.value(QStringLiteral("US.UNRATE"));
    QVERIFY(unrate.size() > 120);
    QVERIFY(std::is_sorted(unrate.begin(), unrate.end()));
    QVERIFY(loader.latest.value(QStringLiteral("US.UNRATE")).value.has_value());

    // The log comes from another process and may trail the answers, so this count is polled. It
    // can be exactly 1 because no earlier slot starts a load.
    QTRY_COMPARE_WITH_TIMEOUT(count_requests(QStringLiteral("/v1/macro/series/US.UNRATE/observations")), 1, 5000);
    QCOMPARE(count_requests(QStringLiteral("/v1/macro/series/US.PAYEMS/observations")), 1);
    QCOMPARE(count_requests(QStringLiteral("/v1/macro/latest")), 1);

    // A second start forgets the first load and fetches again.
    loader.start({QStringLiteral("US.PAYEMS")}, false);
    // No event loop runs between start and these checks, so they see what start itself cleared,
    // before a new answer can arrive.
    QVERIFY(!loader.requested(RECESSION_KEY));
    QVERIFY(loader.levels.isEmpty());
    // The counter is not reset by start: 4 from the first load, plus one latest and one
    // observations answer.
    QTRY_COMPARE_WITH_TIMEOUT(load->changes, 6, 15000);
    QCOMPARE(loader.levels.keys(), QStringList{QStringLiteral("US.PAYEMS")});
}

void TestMacroLoader::start_with_recession_key_requests_it_once()
{
    // Earlier tests already fetched this series, so the count is compared with its value before
    // this load.
    const int before = count_requests(QStringLiteral("/v1/macro/series/US.RECESSION.DAILY/observations"));
    auto load = make_load();
    load->loader->start({RECESSION_KEY, QStringLiteral("US.DGS10")});
    // Three changes: the latest answer and one observations answer for each of the two keys. The
    // wait ends as soon as 3 is reached and would not notice a fourth by itself.
    QTRY_COMPARE_WITH_TIMEOUT(load->changes, 3, 15000);
    // Every request went out at the start; a second recession answer would have come before
    // a later probe's.
    QVERIFY(probe_answered(*api_));
    QCOMPARE(load->changes, 3);
    QCOMPARE(count_requests(QStringLiteral("/v1/macro/series/US.RECESSION.DAILY/observations")), before + 1);
    QVERIFY(!load->loader->recession_spans().empty());
}

void TestMacroLoader::unknown_and_hostile_keys_fail_alone()
{
    QCOMPARE(observations_path(QStringLiteral("US.RECESSION.DAILY")),
             QStringLiteral("/v1/macro/series/US.RECESSION.DAILY/observations"));
    // The slash, question mark and equals sign are percent-encoded. The two dots stay, but they
    // are harmless to the path because "..%2Flatest..." is one segment and not a parent step.
    QCOMPARE(observations_path(QStringLiteral("../latest?keys=X")),
             QStringLiteral("/v1/macro/series/..%2Flatest%3Fkeys%3DX/observations"));

    auto load = make_load();
    MacroLoader& loader = *load->loader;
    loader.start({QStringLiteral("US.UNRATE"), QStringLiteral("NO.SUCH.KEY"), QStringLiteral("A/B?c")}, false);
    // Failures count as changes too: one latest answer, one good series and two that fail.
    QTRY_COMPARE_WITH_TIMEOUT(load->changes, 4, 15000);
    QVERIFY(loader.errors.contains(QStringLiteral("NO.SUCH.KEY: 404: unknown series")));
    // The hostile key stays inside its own path segment: it fails as a 404 of its own.
    bool hostile = false;
    // Just the start of the text is compared, which leaves the server's wording for this key open.
    for (const QString& e : loader.errors) hostile = hostile || e.startsWith(QStringLiteral("A/B?c: 404: "));
    QVERIFY2(hostile, qPrintable(loader.errors.join('\n')));
    QCOMPARE(loader.errors.size(), 2);
    QVERIFY(!loader.levels.value(QStringLiteral("US.UNRATE")).empty());
    QVERIFY(loader.latest.contains(QStringLiteral("US.UNRATE")));
    QVERIFY(!loader.latest.contains(QStringLiteral("NO.SUCH.KEY")));
}

void TestMacroLoader::same_failure_recorded_once()
{
    auto load = make_load();
    MacroLoader& loader = *load->loader;
    const ApiError unavailable{503, QStringLiteral("unavailable")};
    loader._failed(QStringLiteral("latest"), unavailable);
    loader._failed(QStringLiteral("latest"), unavailable);
    loader._failed(QStringLiteral("US.X"), ApiError{std::nullopt, QStringLiteral("timeout on /x")});
    QCOMPARE(loader.errors, (QStringList{QStringLiteral("latest: 503: unavailable"),
                                         QStringLiteral("US.X: network: timeout on /x")}));
    // The repeated failure adds no second text but still reports a change, so three calls give two
    // errors and three changes.
    QCOMPARE(load->changes, 3);
}

void TestMacroLoader::unexpected_shapes()
{
    auto load = make_load();
    MacroLoader& loader = *load->loader;
    // An object where a list belongs still counts as arrived, leaves latest empty and records the
    // error checked at the end.
    loader._latest_arrived(Json::parse(R"({"rows": []})"));
    QVERIFY(loader.latest_arrived);
    QVERIFY(loader.latest.isEmpty());
    // Rows that are not objects or have no key are skipped. One usable row is enough for the
    // answer not to count as out of shape.
    loader._latest_arrived(Json::parse(R"([{"key": "A", "stale": true}, 7, {"title": "no key"},
                                           {"key": "A", "stale": false, "value": "1.5"}])"));
    QCOMPARE(loader.latest.size(), 1);
    QCOMPARE(loader.latest.value("A").stale, false);  // the later row wins
    QCOMPARE(*loader.latest.value("A").value, 1.5);

    // A missing "observations" member gives an empty entry under the key and no error.
    loader._obs_arrived(QStringLiteral("B"), Json::parse(R"({"unit": "%"})"));
    QVERIFY(loader.levels.contains("B"));
    QVERIFY(loader.levels.value("B").empty());
    loader._obs_arrived(QStringLiteral("C"), Json::parse(R"({"observations": [
        {"date": "2024-03-01", "value": "2.5"}, {"date": "2024-01-01", "value": 1},
        {"date": "2024-02-01", "value": null}, {"date": "nope", "value": 3}, {"value": 4},
        {"date": "2024-04-01", "value": "1,000"}]})"));
    // Four of the six observations drop out: a null value, an unreadable date, a missing date and
    // a number with a thousands comma. The other two are sorted by date, although they came newest
    // first.
    QCOMPARE(loader.levels.value("C"), (Series{{day("2024-01-01"), 1.0}, {day("2024-03-01"), 2.5}}));
    loader._obs_arrived(QStringLiteral("D"), Json::parse("[1, 2]"));
    QVERIFY(loader.levels.value("D").empty());
    // A series that has not printed reads empty without an error; one whose dates came in
    // another type is out of shape, and so is a latest list none of whose rows has a key.
    loader._obs_arrived(QStringLiteral("E"), Json::parse(R"({"observations": [{"date": "2024-01-01", "value": null}]})"));
    loader._obs_arrived(QStringLiteral("F"), Json::parse(R"({"observations": [{"date": 0, "value": "not a number"}]})"));
    QVERIFY(loader.levels.value("F").empty());
    QCOMPARE(loader.errors, (QStringList{QStringLiteral("latest: unexpected answer"),
                                         QStringLiteral("D: unexpected answer"), QStringLiteral("F: unexpected answer")}));
    loader._latest_arrived(Json::parse(R"([{"key": 0}])"));
    QCOMPARE(loader.errors.size(), 3);  // the same text once
}

void TestMacroLoader::recession_state()
{
    auto load = make_load();
    MacroLoader& loader = *load->loader;
    // Before any data the state is unknown, which must stay distinct from a plain "not in
    // recession".
    QVERIFY(loader.recession_spans().empty());
    QVERIFY(!loader.in_recession().has_value());
    QVERIFY(!loader.last_recession_end().has_value());

    // Builds an observations answer with one value per day from 2020-01-01, so the position in the
    // list gives the date.
    auto obs = [](std::initializer_list<int> values) {
        Json list = Json::array();
        QDate d(2020, 1, 1);
        for (int v : values) {
            list.push_back({{"date", d.toString(Qt::ISODate).toStdString()}, {"value", v}});
            d = d.addDays(1);
        }
        return Json{{"observations", list}};
    };
    loader._obs_arrived(RECESSION_KEY, obs({0, 1, 1, 0, 0, 1, 1}));
    QCOMPARE(loader.recession_spans().size(), std::size_t(2));
    QCOMPARE(loader.in_recession(), std::optional<bool>(true));
    // The end of a span is the first 0 after its ones, not its last 1: the values for 2 and 3
    // January are 1, so the end is 4 January. The span that opens on the 6th has no end yet.
    QCOMPARE(loader.last_recession_end(), std::optional<QString>(QStringLiteral("2020-01-04")));

    // A new answer for the same key replaces the old points; otherwise the earlier spans would
    // still show.
    loader._obs_arrived(RECESSION_KEY, obs({0, 1, 0}));
    QCOMPARE(loader.in_recession(), std::optional<bool>(false));
    QCOMPARE(loader.last_recession_end(), std::optional<QString>(QStringLiteral("2020-01-03")));

    loader._obs_arrived(RECESSION_KEY, obs({1, 1}));  // one open span, none closed
    QCOMPARE(loader.in_recession(), std::optional<bool>(true));
    QVERIFY(!loader.last_recession_end().has_value());
}

void TestMacroLoader::stale_keys_in_given_order()
{
    auto load = make_load();
    MacroLoader& loader = *load->loader;
    const QStringList keys{QStringLiteral("SE.UNEMP"), QStringLiteral("US.UNRATE"), QStringLiteral("NO.RENT.OFFICE")};
    loader.start(keys, false);
    // Staleness comes with the latest rows, so the observations need not have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(loader.latest_arrived, 15000);
    // The keys are asked for in a different order than they were given to start, which shows that
    // the result follows the argument. The fresh US.UNRATE drops out of the middle.
    QCOMPARE(loader.stale_keys({QStringLiteral("NO.RENT.OFFICE"), QStringLiteral("US.UNRATE"), QStringLiteral("SE.UNEMP")}),
             (QStringList{QStringLiteral("NO.RENT.OFFICE"), QStringLiteral("SE.UNEMP")}));
}

// The application object this macro creates provides the event loop that network replies and the
// QTRY waits depend on.
QTEST_MAIN(TestMacroLoader)
#include "test_macro_loader.moc"
