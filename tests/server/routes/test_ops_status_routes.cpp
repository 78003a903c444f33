// The console's health reads: the host's sensors and disk as the machine reports them, and
// the made-up quota, jobs and deliveries holding together on a pinned clock.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "server/http_json.h"
#include "server/routes/ops_status_routes.h"
#include "support/server_process.h"

namespace {

// Broken JSON gives a discarded value and not an exception, so the checks on it decide the result.
Json parse(const QByteArray& body) { return Json::parse(body.toStdString(), nullptr, false); }

// Writes one fixture file; the QFile closes and flushes when it goes out of scope, before the
// reader opens it. A failed QVERIFY leaves only this helper, so the calling test goes on without
// the file.
void put(const QDir& dir, const QString& name, const QByteArray& text)
{
    QFile f(dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

// Two kinds of test share this class. The sensor and disk tests call ops_status directly on
// temporary directories, where each input is known. The others go through the running server with
// the token set in initTestCase.
class TestOpsStatusRoutes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void sensors_read_per_chip();
    void no_sensors_is_null();
    void disk_ties_out();
    void system_answer();
    void made_up_reads_hold_together();
    void deliveries_per_window_data();
    void deliveries_per_window();

private:
    // Returns the whole reply and checks nothing, because some tests need the status itself;
    // callers parse the body.
    ServerProcess::Reply get(const QString& path) { return server_->call("GET", path, {}, token_); }
    std::unique_ptr<ServerProcess> server_;
    QString token_;
};

void TestOpsStatusRoutes::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestOpsStatusRoutes::cleanupTestCase() { server_.reset(); }

void TestOpsStatusRoutes::sensors_read_per_chip()
{
    // Two chips laid out as the kernel lays them out: readings in millidegrees, a label or
    // none, a ceiling or none, temp10 after temp2, and a chip without a name.
    QTemporaryDir root;
    // The directory and the files in it are removed when root goes out of scope, so root must
    // outlive every read.
    QDir base(root.path());
    QVERIFY(base.mkdir("hwmon0") && base.mkdir("hwmon1") && base.mkdir("hwmon2"));
    const QDir cpu(base.filePath("hwmon0")), disk(base.filePath("hwmon1")), bare(base.filePath("hwmon2"));
    // The value ends in a newline, as kernel files do, and the chip is expected as "coretemp", so
    // the reader has to trim it.
    put(cpu, "name", "coretemp\n");
    put(cpu, "temp1_input", "58000\n");
    put(cpu, "temp1_max", "80000\n");
    put(cpu, "temp1_crit", "100000\n");
    put(cpu, "temp1_label", "Package id 0\n");
    // Sorted as text, temp10 would come before temp2; the order checked below needs the number
    // compared as a number.
    put(cpu, "temp10_input", "61500\n");
    // A reading that is no number keeps its place in the list with a null temperature, so a
    // failing sensor stays visible.
    put(cpu, "temp2_input", "not a number\n");
    put(disk, "name", "nvme\n");
    put(disk, "temp1_input", "41850\n");
    put(bare, "temp1_input", "30000\n");

    const Json sensors = ops_status::sensors_under(root.path());
    QVERIFY(sensors.is_array());
    // Three readings from the first chip and one from each of the other two. The max, crit and
    // label files belong to a reading and add no entry.
    QCOMPARE(sensors.size(), std::size_t(5));
    QCOMPARE(sensors[0], (Json{{"chip", "coretemp"}, {"label", "Package id 0"}, {"celsius", 58.0}, {"high_celsius", 80.0}, {"critical_celsius", 100.0}}));
    // Without a label file the sensor is named after its input file.
    QCOMPARE(sensors[1]["label"], Json("temp2"));
    QVERIFY(sensors[1]["celsius"].is_null());
    QCOMPARE(sensors[2]["label"], Json("temp10"));
    QCOMPARE(sensors[2]["celsius"].get<double>(), 61.5);
    // A missing ceiling is null, not zero, which would make any normal temperature look too high.
    QVERIFY(sensors[2]["high_celsius"].is_null());
    QCOMPARE(sensors[3]["chip"], Json("nvme"));
    QCOMPARE(sensors[3]["celsius"].get<double>(), 41.85);
    QVERIFY(sensors[4]["chip"].is_null());
}

// No readings is null and not an empty list, in three cases: an empty directory, a chip directory
// with nothing in it and a path that does not exist.
void TestOpsStatusRoutes::no_sensors_is_null()
{
    QTemporaryDir root;
    QVERIFY(ops_status::sensors_under(root.path()).is_null());
    QVERIFY(QDir(root.path()).mkdir("hwmon0"));
    QVERIFY(ops_status::sensors_under(root.path()).is_null());
    QVERIFY(ops_status::sensors_under(root.filePath("missing")).is_null());
}

void TestOpsStatusRoutes::disk_ties_out()
{
    QTemporaryDir dir;
    const Json disk = ops_status::disk_of(dir.path());
    QVERIFY(disk.is_object());
    const double total = disk["total_bytes"].get<double>(), used = disk["used_bytes"].get<double>();
    const double free = disk["free_bytes"].get<double>();
    // The sum may be below the total because a filesystem can hold back blocks from ordinary
    // users.
    QVERIFY(total > 0 && used >= 0 && free >= 0 && used + free <= total);
    // The share is of the space that can be used, not of the total. With a total of 100, 60 used
    // and 35 free, it is 60 / 95, or 63.16, and not 60.
    QVERIFY(std::abs(disk["used_pct"].get<double>() - used / (used + free) * 100.0) < 0.01);
    QVERIFY(ops_status::disk_of(dir.filePath("no/such/place")).is_null());
    QVERIFY(ops_status::disk_of(QString()).is_null());
}

void TestOpsStatusRoutes::system_answer()
{
    const auto reply = get("/v1/admin/system");
    QCOMPARE(reply.status, 200);
    const Json system = parse(reply.body);
    // The filesystem the stand-in's database lives on, and the database file itself.
    QVERIFY(QString::fromStdString(system["disk"]["path"].get<std::string>()).startsWith(QDir(server_->data_dir()).absolutePath()));
    QVERIFY(system["disk"]["total_bytes"].get<double>() > 0);
    QCOMPARE(system["database"]["name"], Json("sqlite"));
    QVERIFY(system["database"]["size_bytes"].get<double>() > 0);
    // A machine that shows no sensors, as many virtual ones do, answers null, so the test passes
    // on any host; an empty list is still wrong.
    QVERIFY(system["sensors"].is_null() || (system["sensors"].is_array() && !system["sensors"].empty()));
}

void TestOpsStatusRoutes::made_up_reads_hold_together()
{
    const Json quota = parse(get("/v1/admin/quota").body);
    const Json& ledger = quota["eodhd"];
    QCOMPARE(ledger["spent"].get<qint64>() + ledger["remaining"].get<qint64>(), ledger["budget"].get<qint64>());
    // The suite's clock stands at 15:00 UTC: the ledger is part-way through its day.
    QVERIFY(ledger["spent"].get<qint64>() > 0 && ledger["remaining"].get<qint64>() > 0);
    QVERIFY(ledger["quota_exhausted_until"].is_null());

    const Json jobs = parse(get("/v1/admin/jobs").body);
    QCOMPARE(jobs["jobs"].size(), std::size_t(20));
    QCOMPARE(jobs["jobs"][0]["status"], Json("running"));
    QVERIFY(jobs["jobs"][0]["finished_at"].is_null());
    // Starts at 1 because each job is compared with the one before it, and because job 0 is still
    // running and has no finish time to read. The ids fall strictly, so the newest job comes
    // first.
    for (std::size_t i = 1; i < 20; ++i) {
        QVERIFY(jobs["jobs"][i]["id"].get<qint64>() < jobs["jobs"][i - 1]["id"].get<qint64>());
        // The times are compared as text, which gives time order as long as both are ISO strings
        // in the same format.
        QVERIFY(jobs["jobs"][i]["finished_at"].get<std::string>() > jobs["jobs"][i]["started_at"].get<std::string>());
    }
    for (const auto& [dataset, states] : jobs["tasks"].items())
        for (const auto& [state, n] : states.items()) QVERIFY2(n.is_number_integer(), dataset.c_str());

    const Json fresh = parse(get("/v1/admin/freshness").body);
    QVERIFY(fresh["macro"]["active"].get<int>() > 0);
    // The newest exchange rate is from before today, so the current, unfinished day is not
    // reported as covered.
    QVERIFY(fresh["fx"]["last_date"].get<std::string>() < to_std(server_->today().toString(Qt::ISODate)));
    // The same answers a second time on the same clock.
    QCOMPARE(parse(get("/v1/admin/freshness").body), fresh);
}

// The days column is 0 on the refused rows because the test returns before using it.
void TestOpsStatusRoutes::deliveries_per_window_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("days");
    QTest::newRow("default") << QString() << 200 << 30;
    QTest::newRow("week") << QStringLiteral("?days=7") << 200 << 7;
    QTest::newRow("quarter") << QStringLiteral("?days=90") << 200 << 90;
    // A valid number inside the range of the accepted windows is still refused: the route does not
    // take any day count.
    QTest::newRow("other window") << QStringLiteral("?days=12") << 422 << 0;
    // %3B decodes to a semicolon, so the value is "7;". It must be refused as a whole and not read
    // as 7.
    QTest::newRow("not a number") << QStringLiteral("?days=7%3B") << 422 << 0;
}

void TestOpsStatusRoutes::deliveries_per_window()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(int, days);
    const auto reply = get(QStringLiteral("/v1/admin/notifications") + query);
    QCOMPARE(reply.status, status);
    if (status != 200) return;
    const Json answer = parse(reply.body);
    // Today is one of the days, hence 1 - days. For seven days ending on 2026-11-18 the first is
    // 2026-11-12.
    const std::string first = to_std(server_->today().addDays(1 - days).toString(Qt::ISODate));
    const std::string last = to_std(server_->today().toString(Qt::ISODate));
    // All three outcomes start at zero, so the totals must list an outcome even when nothing in
    // the window had it.
    Json sums{{"sent", 0}, {"failed", 0}, {"skipped", 0}};
    for (const Json& row : answer["daily"]) {
        QVERIFY(row["day"].get<std::string>() >= first && row["day"].get<std::string>() <= last);
        QVERIFY(row["kind"] == "alert" || row["kind"] == "digest");
        const std::string outcome = row["outcome"].get<std::string>();
        // Checked before the sum because indexing a new key would insert a null, and reading that
        // as a number would throw.
        QVERIFY(sums.contains(outcome));
        sums[outcome] = sums[outcome].get<qint64>() + row["count"].get<qint64>();
        QCOMPARE(row.size(), std::size_t(4));  // no account, no recipient
    }
    QCOMPARE(answer["totals"], sums);
    QVERIFY(answer["mail_configured"].is_boolean());
}

// The guiless main creates a QCoreApplication, so these tests need no display or platform plugin.
QTEST_GUILESS_MAIN(TestOpsStatusRoutes)
#include "test_ops_status_routes.moc"
