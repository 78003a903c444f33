// TOP against the real stand-in: the ranking route's checks and its order, the rows and their
// drills, the window argument and combos, and the stand-in's faults.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/news/top_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "core/palette.h"

using namespace functions::news;
using Json = nlohmann::ordered_json;

// The route tests call the server directly, rows() feeds literal JSON through the reader into a
// board model, and the others open a panel and wait for its rows or status. Each _data slot
// supplies the rows of the slot it is named after.
class TestTopPanel : public QObject {
    Q_OBJECT
private slots:
    // Fetches the server's meta once and hands it to the shared client before any panel is built
    // on it. If a check fails, Qt Test skips the class.
    void initTestCase()
    {
        QVERIFY(fx_.start());
        const ServerProcess::Reply meta = fx_.server().call("GET", QStringLiteral("/v1/meta"), {}, fx_.token());
        QCOMPARE(meta.status, 200);
        meta_ = Json::parse(meta.body.toStdString());
        fx_.api().set_meta(meta_);
    }
    // Runs once at the end; server_faults clears its own fault before it goes on.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void route_checks_its_query_data();
    void route_checks_its_query();
    void route_ranks_the_window();
    void rows_data();
    void rows();
    void window_argument_data();
    void window_argument();
    void drills_and_market();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
    // Kept because server_faults builds a client of its own, which needs the same meta as the
    // shared one.
    Json meta_;
};

void TestTopPanel::route_checks_its_query_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    // Market and limit may be left out. The refused rows each break one rule: a window of no
    // hours, hours that are no whole number, a limit beyond the maximum and a market with foreign
    // characters.
    QTest::newRow("plain") << "/v1/news/top?hours=24&limit=50" << 200;
    QTest::newRow("market") << "/v1/news/top?hours=168&market=OL" << 200;
    QTest::newRow("hours 0") << "/v1/news/top?hours=0" << 422;
    QTest::newRow("hours text") << "/v1/news/top?hours=1e999" << 422;
    QTest::newRow("limit too large") << "/v1/news/top?limit=100000" << 422;
    QTest::newRow("market with a quote") << "/v1/news/top?market=OL'--" << 422;
}

void TestTopPanel::route_checks_its_query()
{
    QFETCH(QString, path);
    QTEST(fx_.server().call("GET", path, {}, fx_.token()).status, "status");
    // Without a token the bad queries too give 401 and not 422, so the token is checked first.
    QCOMPARE(fx_.server().call("GET", path, {}, QString()).status, 401);
}

void TestTopPanel::route_ranks_the_window()
{
    const ServerProcess::Reply reply = fx_.server().call("GET", QStringLiteral("/v1/news/top?hours=168&market=OL"), {}, fx_.token());
    QCOMPARE(reply.status, 200);
    const TopNewsPayload top = read_top_news(Json::parse(reply.body.toStdString()));
    QCOMPARE(top.hours, std::optional<qint64>(168));
    QVERIFY(!top.top.isEmpty());
    // Starts at the largest value, so the first entry passes whatever its count.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const TopNewsEntry& e : top.top) {
        QVERIFY2(e.symbol.endsWith(QLatin1String(".OL")), qPrintable(e.symbol));
        // Counts may repeat but not rise from one entry to the next, and a symbol without stories
        // has no place in the ranking.
        QVERIFY(e.security_id && e.count && *e.count > 0 && *e.count <= previous);
        QVERIFY(!e.latest_headline.isEmpty() && !e.latest_at.isEmpty());
        // The tone may be missing; if it is there it lies between -1 and 1.
        if (e.avg_polarity) QVERIFY(*e.avg_polarity >= -1 && *e.avg_polarity <= 1);
        previous = *e.count;
    }
}

void TestTopPanel::rows_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("tone");
    // An empty colour means that the row does not check the colour.
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("command");
    // A tone of +0.42 is green. The time keeps the clock and offset it was sent with and is not
    // converted; in the rows below only a Z turns into "UTC".
    QTest::newRow("drills") << R"({"symbol":"EQNR.OL","security_id":3,"count":4,"avg_polarity":0.42,"latest_at":"2026-03-02T09:15:00+01:00"})"
                            << "4" << "+0.42" << UP_GREEN << "03-02 09:15 +01:00" << "EQNR:OL CN";
    QTest::newRow("utc and west") << R"({"symbol":"AAPL.US","security_id":2001,"count":1,"latest_at":"2026-03-02T09:15:00-05:00"})"
                                  << "1" << "—" << "" << "03-02 09:15 -05:00" << "AAPL:US CN";
    QTest::newRow("utc") << R"({"symbol":"AAPL.US","security_id":2001,"count":1,"latest_at":"2026-03-02T14:15:00Z"})"
                         << "1" << "—" << "" << "03-02 14:15 UTC" << "AAPL:US CN";
    // Without a security there is no command, even though the symbol can be read. The tone of
    // -0.05 is already red, while -0.04 further down is still dim.
    QTest::newRow("no security") << R"({"symbol":"ZZZ.XX","security_id":null,"count":2,"avg_polarity":-0.05})" << "2" << "-0.05"
                                 << DOWN_RED << "—" << "";
    // A missing count shows as 0, and a time that cannot be parsed is shown as it came.
    QTest::newRow("quiet tone") << R"({"symbol":"A.US","security_id":1,"avg_polarity":0.03,"latest_at":"soon"})" << "0" << "+0.03"
                                << AMBER_DIM << "soon" << "A:US CN";
    QTest::newRow("near zero below") << R"({"symbol":"A.US","security_id":1,"count":0,"avg_polarity":-0.04})" << "0" << "-0.04"
                                     << AMBER_DIM << "—" << "A:US CN";
    QTest::newRow("mistyped") << R"({"symbol":0,"security_id":"x","count":"not a number","avg_polarity":"inf"})" << "0" << "—" << ""
                              << "—" << "";
    // The symbol would become part of a command line, where the blank and the semicolon could
    // bring in more than the drill. Such a symbol gives no command at all.
    QTest::newRow("injected symbol") << R"({"symbol":"X.OL GP;RM","security_id":1,"count":1})" << "1" << "—" << "" << "—" << "";
}

void TestTopPanel::rows()
{
    QFETCH(QString, json);
    QFETCH(QString, colour);
    // Each row holds a single entry, wrapped here into the answer's "top" list. Even the mistyped
    // one has to yield a row.
    const TopNewsPayload payload = read_top_news(Json::parse("{\"top\":[" + json.toStdString() + "]}"));
    QCOMPARE(payload.top.size(), 1);
    TopNewsPanel panel(fx_.api());
    // The rows go straight into the model, so this checks the formatting and the command without a
    // request.
    find_named<BoardModel>(panel, "board_model")->set_rows(top_rows(payload));
    BoardModel* m = find_named<BoardModel>(panel, "board_model");
    QTEST(m->data(m->index(0, 2)).toString(), "count");
    QTEST(m->data(m->index(0, 3)).toString(), "tone");
    const QColor shown = m->data(m->index(0, 3), Qt::ForegroundRole).value<QColor>();
    if (!colour.isEmpty()) QCOMPARE(shown, QColor(colour));
    QTEST(m->data(m->index(0, 5)).toString(), "at");
    QTEST(m->command_at(0), "command");
}

void TestTopPanel::window_argument_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("hours");
    // The argument is matched without regard to case, and words after it do not matter. 2D is not
    // among the windows and falls back to 24h.
    QTest::newRow("default") << QStringList{} << "24h" << 24;
    QTest::newRow("1W") << QStringList{"1W"} << "1w" << 168;
    QTest::newRow("3d") << QStringList{"3d", "more"} << "3d" << 72;
    QTest::newRow("2D ignored") << QStringList{"2D"} << "24h" << 24;
}

void TestTopPanel::window_argument()
{
    QFETCH(QStringList, args);
    QFETCH(int, hours);
    auto top = fx_.open<TopNewsPanel>(QStringLiteral("EQNR:OL"), {.args = args});
    QVERIFY(top);
    QVERIFY(!top->security());  // a security given with the command is dropped
    QTEST(find_named<QComboBox>(*top, "window_box")->currentText(), "window");
    QCOMPARE(find_named<QComboBox>(*top, "window_box")->currentData().toInt(), hours);
    QVERIFY(fx_.wait_painted(*top, [&] { return find_named<BoardModel>(*top, "board_model")->rowCount() > 0; }));
    // The status gives the window in hours whatever the box shows: 1w is 7 × 24 = 168, so "last
    // 168h".
    QVERIFY2(top->status_label()->text().contains(QStringLiteral("last %1h").arg(hours)), qPrintable(top->status_label()->text()));
    QCOMPARE(top->display_title(), QStringLiteral("TOP ") + find_named<QComboBox>(*top, "window_box")->currentText());
}

void TestTopPanel::drills_and_market()
{
    auto top = fx_.open<TopNewsPanel>(QString(), {.args = {QStringLiteral("1w")}});
    BoardModel* board_model = find_named<BoardModel>(*top, "board_model");
    QVERIFY(fx_.wait_painted(*top, [&] { return board_model->rowCount() > 0; }));
    // Attached after the load, so that only commands from the two calls below are counted.
    QSignalSpy commands(top.get(), &Panel::command_requested);
    top->open_cn(0);
    QCOMPARE(commands.size(), 1);
    QVERIFY(commands.front().front().toString().endsWith(QLatin1String(" CN")));
    top->open_cn(10000);  // outside the table: nothing
    QCOMPARE(commands.size(), 1);

    find_named<QComboBox>(*top, "market_box")->setCurrentText(QStringLiteral("OL"));
    // The status may speak of symbols from the load before, so the first row has to be from Oslo
    // as well. While the table is empty its text is empty and the wait goes on.
    QTRY_VERIFY_WITH_TIMEOUT(top->status_label()->text().contains(QLatin1String("symbols")) &&
                                 board_model->data(board_model->index(0, 1)).toString().endsWith(QLatin1String(".OL")),
                             15000);
}

void TestTopPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The columns are declared before this call, which adds the shared fault rows. The messages
    // have no lead here, as the panel has just one request.
    add_fault_rows("", {.wrong_types = "malformed news ranking"});
}

void TestTopPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // A separate client keeps the short timeouts away from the other tests. It needs the meta set
    // again, and it is declared before the panel so that it outlives it.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    api.set_meta(meta_);
    TopNewsPanel top(api);
    BoardModel* board_model = find_named<BoardModel>(top, "board_model");
    top.resize(1500, 900);
    top.show();
    top.set_context(std::nullopt, {QStringLiteral("1w")});
    QTRY_VERIFY_WITH_TIMEOUT(board_model->rowCount() > 0, 15000);
    // Taken from a good load, to show below that a failed reload leaves the table as it was.
    const int rows = board_model->rowCount();

    QVERIFY(fx_.fault(QStringLiteral("/v1/news/top"), kind));
    top.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(top.status_label()->text().contains(status), qPrintable(top.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(top.status_label()));
    QCOMPARE(board_model->rowCount(), rows);
    // Both boxes have to work after a failure, as changing one of them is the way to the next
    // load.
    QVERIFY(find_named<QComboBox>(top, "window_box")->isEnabled() && find_named<QComboBox>(top, "market_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    find_named<QComboBox>(top, "window_box")->setCurrentText(QStringLiteral("3d"));
    // The rows stay through the failure and so cannot show the recovery. The window goes from 168
    // to 3 × 24 = 72 hours, so this text can only come from the new load.
    QTRY_VERIFY2_WITH_TIMEOUT(top.status_label()->text().contains(QLatin1String("last 72h")), qPrintable(top.status_label()->text()),
                              15000);
    QVERIFY(!PanelFixture::error_coloured(top.status_label()));
}

// Supplies main with a QApplication for the widgets; the moc file follows because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(TestTopPanel)
#include "test_top_panel.moc"
