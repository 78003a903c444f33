// RRG against the real stand-in: a benchmark alone asks for symbols, an added symbol loads
// the benchmark and draws its trail, an unknown symbol typed twice is listed once under no
// data, the 21st symbol is refused, the index board preset leaves the benchmark out, reset
// empties the chart, the export of the trails; and the fault switch on the benchmark's and a
// leg's closes and on the index board, with a clean reload afterwards.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "functions/charting/rrg_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::charting;
using Json = nlohmann::ordered_json;

namespace {

// A panel can be settled and still carry the error tone: with two trails drawn and one symbol
// without data this returns true. That is why the tests check it separately from load_settled.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// Weekday closes over `weeks` weeks ending on a Friday, drifting by `drift` a day.
Json closes(int weeks, double drift)
{
    // The wobble depends on the day index i, so two histories of equal length move alike on the
    // same dates and differ only by drift. Bars carry just a date and a close.
    Json bars = Json::array();
    QDate d(2025, 12, 26);
    // The end Friday plus 3 days is a Monday, and whole weeks back from it stay Mondays. For weeks
    // = 40 the shift is -277 days, to 2025-03-24; the 280 days walked then end on Sunday
    // 2025-12-28, so the last bar is Friday the 26th and there are 200 bars.
    d = d.addDays(-7 * weeks + 3);  // a Monday
    double close = 100.0;
    for (int i = 0; i < weeks * 7; ++i, d = d.addDays(1)) {
        // The loop header still advances i and d on a skipped weekend day, so the index counts
        // calendar days, not bars.
        if (d.dayOfWeek() > 5) continue;
        close *= 1.0 + drift + 0.004 * std::sin(i * 0.9);
        bars.push_back({{"date", d.toString(Qt::ISODate).toStdString()}, {"close", close}});
    }
    return Json{{"bars", bars}, {"adjusted", "total"}};
}

// Goes through the symbol box and Return as a user would. It does not wait for the answer, so
// callers poll the status and the trails afterwards.
void type_and_add(RrgPanel& p, const QString& text)
{
    find_named<QLineEdit>(&p, "symbol_box")->setText(text);
    QTest::keyClick(find_named<QLineEdit>(&p, "symbol_box"), Qt::Key_Return);
}

}  // namespace

class TestRrgPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // Runs before every test function and every data row. A failed check returns from its test at
    // once, before a later clear_faults there can run, and fx_ is shared, so a leftover fault
    // would otherwise spoil the next case.
    void init() { QVERIFY(fx_.clear_faults()); }
    void figures_data();
    void figures();
    void without_a_benchmark();
    void short_histories_and_order();
    void adds_legs_one_by_one();
    void capped_at_twenty();
    void world_indices_and_reset();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

void TestRrgPanel::figures_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("four decimals") << 101.23456 << "101.2346";
    QTest::newRow("trailing zeros dropped") << 100.1 << "100.1";
    QTest::newRow("whole") << 100.0 << "100";
    QTest::newRow("rounds up to whole") << 99.99999 << "100";
    // Rounding to four decimals gives -0.0000; the sign has to go along with the trailing zeros.
    QTest::newRow("no negative zero") << -0.00001 << "0";
}

void TestRrgPanel::figures()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(rrg_figure(value), text);
}

void TestRrgPanel::without_a_benchmark()
{
    RrgPanel p(fx_.api());
    p.set_context(std::nullopt, {QStringLiteral("AAPL")});
    QCOMPARE(p.status_label()->text(), QStringLiteral("usage: BENCH RRG SYM1 [SYM2 \u2026]"));
    QVERIFY(error_tone(p));
    // The usage message must count as a finished load, or a caller polling load_settled would run
    // into its timeout. With nothing to draw, the export is an empty optional, not a bare header
    // line.
    QVERIFY(load_settled(p.status_label()));
    QVERIFY(!p.export_content());
}

void TestRrgPanel::short_histories_and_order()
{
    auto p = detached_panel<RrgPanel>(fx_, QStringLiteral("GSPC:INDX"));
    // The order typed is LATE, NEW, EARLY, while the answers below are handed in as EARLY,
    // benchmark, NEW, LATE. The answers go straight to the handlers, so each check can follow at
    // once without polling.
    p->set_context(p->security(), {QStringLiteral("LATE"), QStringLiteral("NEW"), QStringLiteral("EARLY")});
    p->detach();
    p->on_leg(QStringLiteral("EARLY"), QStringLiteral("EARLY"), closes(40, 0.001));
    QVERIFY(p->trails().isEmpty());  // nothing before the benchmark
    // The closes of EARLY have to be kept until now: its trail appears here although its answer is
    // not handed in again.
    p->on_benchmark(closes(40, 0.0));
    QCOMPARE(p->trails().size(), 1);
    // 15 weeks of closes: fewer than the 19 shared weeks a first point needs.
    p->on_leg(QStringLiteral("NEW"), QStringLiteral("NEW"), closes(15, 0.001));
    p->on_leg(QStringLiteral("LATE"), QStringLiteral("LATE"), closes(40, -0.001));
    QCOMPARE(p->insufficient(), QStringList{QStringLiteral("NEW")});
    QVERIFY2(p->status_label()->text().endsWith(QStringLiteral("insufficient history: NEW")), qPrintable(p->status_label()->text()));
    // Trails in the order typed, whatever order they arrived in.
    QCOMPARE(p->trails().size(), 2);
    QCOMPARE(p->trails().at(0).first, QStringLiteral("LATE"));
    QCOMPARE(p->trails().at(1).first, QStringLiteral("EARLY"));
    // A rising leg ends right of centre, a falling one left of it.
    QVERIFY(p->trails().at(1).second.back().rs_ratio > 100.0);
    // Both legs share the benchmark's wobble date by date, so their strength against it moves by
    // roughly 0.1% a day, up for EARLY and down for LATE.
    QVERIFY(p->trails().at(0).second.back().rs_ratio < 100.0);
    // A leg answer without a usable close is no data.
    p->on_leg(QStringLiteral("NEW"), QStringLiteral("NEW"), Json{{"bars", {{{"date", "2025-01-02"}, {"close", "n/a"}}}}});
    // This second answer for NEW replaces its first, so the symbol moves from insufficient history
    // to no data.
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("no data: NEW")));
    QVERIFY(error_tone(*p));
}

void TestRrgPanel::adds_legs_one_by_one()
{
    auto p = fx_.open<RrgPanel>(QStringLiteral("GSPC:INDX"), {.args = {}, .size = {1200, 800}});
    QVERIFY(p);
    QCOMPARE(find_named<QLabel>(p.get(), "panelTitle")->text(), QStringLiteral("RRG vs ^GSPC"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("add symbols (or \u201cworld indices\u201d) \u2014 usage: BENCH RRG SYM1 \u2026"));
    QVERIFY(error_tone(*p));
    // Without a leg the benchmark is not loaded either, and the panel settles at once with no
    // benchmark points.
    QVERIFY(load_settled(p->status_label()) && !p->benchmark_points());

    // The first symbol loads the benchmark too.
    type_and_add(*p, QStringLiteral(" aapl "));
    QVERIFY(find_named<QLineEdit>(p.get(), "symbol_box")->text().isEmpty());
    // The typed " aapl " is trimmed and put in capitals before it becomes an argument.
    QCOMPARE(p->args(), QStringList{QStringLiteral("AAPL")});
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()) && p->trails().size() == 1, 15000);
    QCOMPARE(p->trails().at(0).first, QStringLiteral("AAPL"));
    QCOMPARE(p->trails().at(0).second.size(), std::size_t(10));
    QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 2);  // the trail and its head
    QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("1 symbols \u00b7 weekly \u00b7 10w SMA \u00b7 10w trail \u00b7 ")),
             qPrintable(p->status_label()->text()));
    QVERIFY(!error_tone(*p));

    // Later symbols load alone; an unknown one typed twice is listed once.
    type_and_add(*p, QStringLiteral("MSFT"));
    type_and_add(*p, QStringLiteral("ZZQX"));
    type_and_add(*p, QStringLiteral("zzqx"));
    // Both entries of the unknown symbol stay in args and in no_data, hence the size 2 here and
    // the 4 arguments below. Only the status line merges them: a repeated name would break the "no
    // data: ZZQX" ending.
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()) && p->trails().size() == 2 && p->no_data().size() == 2, 15000);
    QVERIFY(p->status_label()->text().startsWith(QStringLiteral("2 symbols")));
    QCOMPARE(p->trails().at(1).first, QStringLiteral("MSFT"));  // in the order typed
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("no data: ZZQX")));
    QVERIFY(error_tone(*p));
    QCOMPARE(p->args().size(), 4);

    const std::optional<QString> csv = p->export_content();
    QVERIFY(csv);
    const QStringList lines = csv->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("symbol,week,rs_ratio,rs_momentum"));
    // One header and two trails of ten weeks: 1 + 2 * 10 = 21. The symbols without data add no
    // rows.
    QCOMPARE(lines.size(), 21);
    QVERIFY(lines.value(1).startsWith(QStringLiteral("AAPL,20")));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("rrg_gspc")));
}

void TestRrgPanel::capped_at_twenty()
{
    QStringList twenty;
    // The names NOPE0 to NOPE19 have no data, which shows that the cap counts the arguments, not
    // the trails drawn.
    for (int i = 0; i < RrgPanel::MAX_SYMBOLS; ++i) twenty << QStringLiteral("NOPE%1").arg(i);
    auto p = fx_.open<RrgPanel>(QStringLiteral("GSPC:INDX"), {.args = twenty, .size = {1300, 800}});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()) && p->no_data().size() == 20, 15000);
    type_and_add(*p, QStringLiteral("AAPL"));
    // Checked right after the key press: the refusal comes without a request and leaves the twenty
    // arguments as they were.
    QCOMPARE(p->status_label()->text(), QStringLiteral("RRG capped at 20 symbols"));
    QVERIFY(error_tone(*p));
    QCOMPARE(p->args().size(), 20);
}

void TestRrgPanel::world_indices_and_reset()
{
    auto p = fx_.open<RrgPanel>(QStringLiteral("GSPC:INDX"), {.args = {QStringLiteral("AAPL")}, .size = {1300, 800}});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()) && p->trails().size() == 1, 15000);
    QTest::mouseClick(find_named<QPushButton>(p.get(), "world_button"), Qt::LeftButton);
    // The load before the click was settled with one trail, so the settled state alone could pass
    // too early; more than three trails can only come from the board.
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()) && p->trails().size() > 3, 20000);
    QVERIFY(!p->args().contains(QStringLiteral("GSPC:INDX")));
    // The preset replaces the symbols already there instead of adding to them.
    QVERIFY(!p->args().contains(QStringLiteral("AAPL")));
    QVERIFY(p->args().size() <= RrgPanel::MAX_SYMBOLS);
    for (const QString& leg : p->args()) QVERIFY2(leg.endsWith(QStringLiteral(":INDX")), qPrintable(leg));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("rrg_world")));

    QTest::mouseClick(find_named<QPushButton>(p.get(), "reset_button"), Qt::LeftButton);
    // Reset takes effect within the click, so nothing is polled here. The benchmark stays, and the
    // status asks for symbols again.
    QVERIFY(p->args().isEmpty());
    QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 0);
    QVERIFY(p->status_label()->text().startsWith(QStringLiteral("add symbols")));
}

void TestRrgPanel::server_faults_data()
{
    QTest::addColumn<QString>("target");  // "bench", "leg" or "board"
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("piece");
    add_fault_rows("bench", {.wrong_types = "GSPC: no usable closes", .path = "/v1/"}, "bench");
    // For a leg the status names the symbol and not the cause, so both kinds of fault read the
    // same.
    QTest::newRow("leg 500") << "leg" << "500" << "no data: MSFT";
    QTest::newRow("leg wrong types") << "leg" << "wrong_types" << "no data: MSFT";
    QTest::newRow("board 500") << "board" << "500" << "500: injected fault";
    QTest::newRow("board wrong types") << "board" << "wrong_types" << "world indices: no usable index on the board";
}

void TestRrgPanel::server_faults()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QFETCH(QString, piece);
    // The ids are looked up before the fault is set, and the path built from one id hits the
    // closes of that security alone: a fault on MSFT leaves AAPL and the benchmark loading
    // normally.
    const std::optional<SecuritySummary> gspc = fx_.security(QStringLiteral("GSPC:INDX"));
    const std::optional<SecuritySummary> msft = fx_.security(QStringLiteral("MSFT"));
    QVERIFY(gspc && msft);
    const QString path = target == QLatin1String("board") ? QStringLiteral("/v1/indices")
                                                           : QStringLiteral("/v1/securities/%1/eod")
                                                                 .arg(*(target == QLatin1String("bench") ? gspc : msft)->id());
    // Set before the panel opens, so the first load already meets a bench or leg fault. A board
    // fault stays unnoticed until the button asks for the board.
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open_on<RrgPanel>(gspc, {.args = {QStringLiteral("AAPL"), QStringLiteral("MSFT")}, .size = {1300, 800}});
    if (target == QLatin1String("board")) {
        QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()) && !p->trails().isEmpty(), 15000);
        QTest::mouseClick(find_named<QPushButton>(p.get(), "world_button"), Qt::LeftButton);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(load_settled(p->status_label()) && p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()),
                              15000);
    QVERIFY(error_tone(*p));
    // Without the benchmark no trail can be drawn; a failed leg costs only its own, leaving AAPL;
    // a failed board leaves both earlier trails and their arguments in place.
    QCOMPARE(p->trails().size(), qsizetype(target == QLatin1String("bench") ? 0 : target == QLatin1String("leg") ? 1 : 2));
    QVERIFY(find_named<QPushButton>(p.get(), "add_button")->isEnabled() && find_named<QPushButton>(p.get(), "world_button")->isEnabled() && find_named<QPushButton>(p.get(), "reset_button")->isEnabled());

    QVERIFY(fx_.clear_faults());
    // The reload has to ask again for whatever failed. Two trails are due for every target, since
    // the failed board did not replace AAPL and MSFT.
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()) && p->trails().size() == 2, 15000);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
}

QTEST_MAIN(TestRrgPanel)
#include "test_rrg_panel.moc"
