// ActivityReporter against the real stand-in: normalised records, the 500-event cap that
// drops the oldest, batch bodies, the timer from start, and sign-out dropping the buffer.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "support/client/api_probe.h"
#include "support/event_loop.h"
#include "support/server_process.h"
#include "core/usage_reporter.h"

namespace {

// Passing false turns exceptions off: bad JSON gives a discarded value, for which is_object() is
// false, instead of throwing.
Json parse(const QByteArray& body)
{
    return Json::parse(body.toStdString(), nullptr, false);
}

}  // namespace

class TestUsageReporter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void record_normalises_data();
    void record_normalises();
    void batch_body_omits_missing_symbol();
    void overflow_drops_oldest_and_posts_500();
    void timer_posts_from_start_only();
    void sign_out_posts_nothing();
    void empty_flush_sends_nothing();

private:
    Json recent(int limit) const;
    int posts();

    std::unique_ptr<ServerProcess> server_;
    QString token_;
    std::unique_ptr<ApiClient> api_;
    // Built from *api_ and declared after it, so it is destroyed first.
    std::unique_ptr<ActivityReporter> reporter_;
};

void TestUsageReporter::initTestCase()
{
    // The server lives through all tests and keeps the events they post. That is why the tests
    // compare posts() with a count taken beforehand, not with a fixed number.
    server_ = std::make_unique<ServerProcess>();
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    QVERIFY(!token_.isEmpty());
}

void TestUsageReporter::init()
{
    // Each run, data rows included, starts with a new client and a new reporter, and so with an
    // empty buffer.
    api_ = std::make_unique<ApiClient>(server_->base_url(), token_);
    reporter_ = std::make_unique<ActivityReporter>(*api_);
}

void TestUsageReporter::cleanup()
{
    // The reporter goes first because it was given the client by reference.
    reporter_.reset();
    api_.reset();
}

Json TestUsageReporter::recent(int limit) const
{
    const ServerProcess::Reply r =
        server_->call("GET", QStringLiteral("/v1/activity/recent?limit=%1").arg(limit), {}, token_);
    const Json answer = parse(r.body);
    // An answer without events, such as an error, becomes an empty array. The events come oldest
    // first, so the newest is at the end.
    return answer.is_object() && answer.contains("events") ? answer.at("events") : Json::array();
}

// POST /v1/activity requests the server has answered so far, whatever the status.
int TestUsageReporter::posts()
{
    return server_->answered("POST", QString::fromLatin1(ActivityReporter::ACTIVITY_PATH));
}

void TestUsageReporter::record_normalises_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("buffered");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("sym");  // empty: none
    QTest::newRow("trimmed and upper-cased") << " des " << "  eqnr.ol " << 1 << "DES" << "EQNR.OL";
    // Without a mnemonic the whole event is dropped, even though it has a symbol.
    QTest::newRow("blank mnemonic ignored") << "   " << "EQNR.OL" << 0 << "" << "";
    QTest::newRow("empty symbol is none") << "HOME" << "" << 1 << "HOME" << "";
    QTest::newRow("blank symbol is none") << "gp" << "   " << 1 << "GP" << "";
}

void TestUsageReporter::record_normalises()
{
    QFETCH(QString, mnemonic);
    QFETCH(QString, symbol);
    QFETCH(int, buffered);
    QFETCH(QString, code);
    QFETCH(QString, sym);
    reporter_->record(mnemonic, symbol);
    QCOMPARE(reporter_->pending(), buffered);
    // Nothing was buffered, so front() below would have no element to return.
    if (buffered == 0) return;
    const ActivityReporter::Event& event = reporter_->buffered().front();
    QCOMPARE(event.first, code);
    // A blank symbol is stored as no value at all, not as an empty text.
    QCOMPARE(event.second.has_value(), !sym.isEmpty());
    if (event.second) QCOMPARE(*event.second, sym);
}

void TestUsageReporter::batch_body_omits_missing_symbol()
{
    reporter_->record(QStringLiteral("des"), QStringLiteral("eqnr.ol"));
    reporter_->record(QStringLiteral("HOME"));
    // The exact text shows that a missing symbol leaves its key out, where a null would be
    // visible.
    QCOMPARE(QString::fromStdString(activity_batch(reporter_->buffered()).dump()),
             QStringLiteral(R"({"events":[{"mnemonic":"DES","symbol":"EQNR.OL"},{"mnemonic":"HOME"}]})"));

    const int before = posts();
    reporter_->flush();
    QCOMPARE(reporter_->pending(), 0);  // emptied before the answer
    QTRY_COMPARE(posts(), before + 1);
    // Asking for two gives just this batch, in the order recorded: DES, then HOME.
    const Json stored = recent(2);
    QCOMPARE(stored[0].at("mnemonic").get<std::string>(), std::string("DES"));
    QCOMPARE(stored[0].at("symbol").get<std::string>(), std::string("EQNR.OL"));
    QCOMPARE(stored[1].at("mnemonic").get<std::string>(), std::string("HOME"));
    QVERIFY(!stored[1].contains("symbol"));
}

void TestUsageReporter::overflow_drops_oldest_and_posts_500()
{
    // The "<=" records one event too many: f0 to f500 are 501 events for 500 places, so f0 falls
    // out and F1 is at the front.
    for (int i = 0; i <= ActivityReporter::MAX_BUFFERED; ++i)
        reporter_->record(QStringLiteral("f%1").arg(i));
    QCOMPARE(reporter_->pending(), ActivityReporter::MAX_BUFFERED);
    QCOMPARE(reporter_->buffered().front().first, QStringLiteral("F1"));

    const int before = posts();
    reporter_->flush();  // what the main window does at close
    QTRY_COMPARE(posts(), before + 1);
    // Asks for one more than the batch holds, so an older event may come first.
    const Json events = recent(ActivityReporter::MAX_BUFFERED + 1);
    // The newest 501 stored events end with this batch: 500 of them, oldest first.
    QCOMPARE(events.back().at("mnemonic").get<std::string>(), std::string("F500"));
    // Counting from the end finds the start of the batch: with 501 events it is index 1, with 500
    // it would be index 0.
    const Json& first_of_batch = events[events.size() - ActivityReporter::MAX_BUFFERED];
    QCOMPARE(first_of_batch.at("mnemonic").get<std::string>(), std::string("F1"));
    // Checks the order without gaps: with 501 events, index 1 must hold F1 and index 500 must hold
    // F500.
    for (std::size_t i = events.size() - ActivityReporter::MAX_BUFFERED; i < events.size(); ++i)
        QCOMPARE(events[i].at("mnemonic").get<std::string>(),
                 "F" + std::to_string(i - (events.size() - ActivityReporter::MAX_BUFFERED) + 1));
}

void TestUsageReporter::timer_posts_from_start_only()
{
    const int interval = 200;
    // A short interval lets the test see several ticks without a long wait.
    reporter_->set_flush_interval_for_testing(interval);
    const int before = posts();
    reporter_->record(QStringLiteral("WEI"));
    // Idle until started: an interval passes and the event waits (a flush empties the
    // buffer at once).
    QVERIFY(!reporter_->running());
    outlast_timers(interval);
    QCOMPARE(reporter_->pending(), 1);
    QCOMPARE(posts(), before);

    reporter_->start();
    QVERIFY(reporter_->running());
    QTRY_COMPARE(posts(), before + 1);
    QCOMPARE(recent(1)[0].at("mnemonic").get<std::string>(), std::string("WEI"));
    // Further ticks with an empty buffer post nothing: two of them pass, then the next event
    // is posted, and only that one came after the first.
    auto* timer = reporter_->findChild<QTimer*>();
    // The timer is reached as a child object of the reporter, so it has to stay one for this test
    // to count ticks.
    QVERIFY(timer);
    QSignalSpy ticks(timer, &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 2);
    reporter_->record(QStringLiteral("N"));
    // Waits with ">=" so that a surplus post does not end in a timeout. The exact comparison below
    // then catches it.
    QTRY_VERIFY(posts() >= before + 2);
    QCOMPARE(recent(1)[0].at("mnemonic").get<std::string>(), std::string("N"));
    QCOMPARE(posts(), before + 2);

    reporter_->stop();
    // Recording still works after stop(); the event simply stays in the buffer.
    reporter_->record(QStringLiteral("TOP"));
    QVERIFY(!reporter_->running());
    outlast_timers(interval);
    QCOMPARE(reporter_->pending(), 1);  // no tick took it
    QCOMPARE(posts(), before + 2);
}

void TestUsageReporter::sign_out_posts_nothing()
{
    reporter_->set_flush_interval_for_testing(100);
    reporter_->start();
    reporter_->record(QStringLiteral("DES"), QStringLiteral("EQNR.OL"));
    const int before = posts();
    reporter_->sign_out();
    QCOMPARE(reporter_->pending(), 0);
    QVERIFY(!reporter_->running());
    // The buffer was emptied by sign_out(), so this flush has nothing to send.
    reporter_->flush();
    // A post sent by the flush would have been answered before a later probe.
    QVERIFY(probe_answered(*api_));
    QCOMPARE(posts(), before);
}

void TestUsageReporter::empty_flush_sends_nothing()
{
    const int before = posts();
    reporter_->flush();
    // A post that never happens cannot be waited for, so a request sent later marks the moment
    // when the count can be read.
    QVERIFY(probe_answered(*api_));
    QCOMPARE(posts(), before);
}

// Supplies main() for the class. The .moc file is included because a class with Q_OBJECT is
// defined in this source file.
QTEST_MAIN(TestUsageReporter)
#include "test_usage_reporter.moc"
