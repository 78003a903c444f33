// REER: how many monthly prints each window holds (anchored on the newest print, a print
// exactly at the opening inside); the board, rail, ribbon and status on series handed to the
// loader (a tie at the top ranking in table order, a window of two prints, a flat series, a
// later start, a stale series, a print after today, one and two failures); a window chosen
// before any data; then against the real stand-in, and the fault switch on each kind of path.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <memory>

#include "core/api_client.h"
#include "core/palette.h"
#include "functions/fx/reer_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/shown_pairs.h"
#include "widgets/board_model.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/stat_ribbon.h"

using namespace functions::fx;
using Json = nlohmann::ordered_json;

namespace {

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// Prints on the first of each month from `first` through `last`.
Json monthly(const QDate& first, const QDate& last, const std::function<double(int)>& value)
{
    // An explicit array keeps the observations a list, [] rather than null, even when `first` lies
    // after `last`.
    Json list = Json::array();
    int i = 0;
    // `i` counts prints from this series' own start, not from a shared month, so a series that
    // starts later also begins its curve later.
    for (QDate d = first; d <= last; d = d.addMonths(1), ++i)
        list.push_back({{"date", d.toString(Qt::ISODate).toStdString()}, {"value", value(i)}});
    return Json{{"unit", "index"}, {"observations", list}};
}

// Swings between 95 and 105, one turn in about 44 prints (14π), so a 130 or a 60 put in the last
// print stands clear as the extreme of the whole series.
double wave(int i) { return 100.0 + 5.0 * std::sin(i / 7.0); }

QString kv(const QWidget* panel, const char* block, const QString& key)
{
    for (const KvPair& r : shown_pairs(find_named<SectionBox>(panel, block)))
        if (r.first->text() == key) return r.second->text();
    return QStringLiteral("<none>");
}

QString cell(const QAbstractItemModel* m, int row, int column) { return m->index(row, column).data().toString(); }

// Gives a panel fed by the test: callers pass answers and errors to the loader's own handlers,
// under the same keys the panel uses for its series.
std::unique_ptr<ReerPanel> detached(PanelFixture& fx)
{
    auto p = std::make_unique<ReerPanel>(fx.api());
    p->set_context(std::nullopt);
    p->detach();
    return p;
}

// With NEWEST this spans 32 × 12 + 9 = 393 monthly prints, indices 0 to 392. Index 392 in the
// tests below is therefore the newest print, and moving either date moves it.
const QDate START(1994, 1, 1);
const QDate NEWEST(2026, 9, 1);

}  // namespace

class TestReerPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // Runs before each data row too, so a fault left by a row that failed halfway cannot reach the
    // next one.
    void init() { QVERIFY(fx_.clear_faults()); }
    void window_counts_data();
    void window_counts();
    void board_rail_and_status();
    void window_before_data();
    void loads_from_the_stand_in();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

// The expected counts fit a window of years × 365.25 days, measured back from the newest print
// rather than from today.
void TestReerPanel::window_counts_data()
{
    QTest::addColumn<QDate>("newest");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("prints");
    // 5 × 365.25 = 1826.25 days, and the June print five years back is 1826 days away, a quarter
    // day inside: 60 months and that one more print make 61.
    QTest::newRow("5Y opens the evening before a print") << QDate(2025, 6, 1) << "5Y" << 61;
    // 10 × 365.25 = 3652.5 days, but three leap days put the June print ten years back at 3653
    // days, half a day outside, which leaves 120.
    QTest::newRow("10Y opens after that day's print") << QDate(2025, 6, 1) << "10Y" << 120;
    // 20 × 365.25 = 7305 days, exactly the distance to the June print twenty years back with its
    // five leap days, so 240 + 1 count.
    QTest::newRow("20Y opens exactly on a print") << QDate(2025, 6, 1) << "20Y" << 241;
    // These five years hold two leap days, 1827 days against 1826.25, so the print at the far end
    // drops out.
    QTest::newRow("5Y from a January print") << QDate(2025, 1, 1) << "5Y" << 60;
    QTest::newRow("FULL") << QDate(2025, 6, 1) << "FULL" << 378;
}

void TestReerPanel::window_counts()
{
    QFETCH(QDate, newest);
    QFETCH(QString, window);
    QFETCH(int, prints);
    auto p = detached(fx_);
    p->loader()._obs_arrived(QStringLiteral("US.REER"), monthly(START, newest, wave));
    // Drawing waits for the next turn of the event loop while series are still outstanding, so one
    // turn is run before the window is changed.
    QCoreApplication::processEvents();
    find_named<QComboBox>(p.get(), "window_box")->setCurrentText(window);
    QCOMPARE(p->window(), window);
    QCOMPARE(p->stats_for(QStringLiteral("US.REER")).value().n, prints);
    // The dollar is selected without a click.
    QCOMPARE(kv(p.get(), "selected_box", QStringLiteral("Currency")), QStringLiteral("USD"));
}

// Each series is shaped to hit one rule, and the same panel is then carried through a selection, a
// window change, a print ahead of today and two failures. The steps build on each other, so their
// order matters.
void TestReerPanel::board_rail_and_status()
{
    auto p = detached(fx_);
    macro::MacroLoader& loader = p->loader();
    // The stale flags come from this answer, not from the age of the prints: KR ends on the same
    // month as the others, yet it alone gets the warning sign and the status count.
    loader._latest_arrived(Json::parse(R"([{"key": "KR.REER", "stale": true}, {"key": "US.REER", "stale": false}])"));
    // US and NO end on the same spike (a tie at the top), JP on a dip; SE has two prints, DK
    // is flat, KR starts later.
    const auto spike = [](int i) { return i == 392 ? 130.0 : wave(i); };
    loader._obs_arrived(QStringLiteral("US.REER"), monthly(START, NEWEST, spike));
    loader._obs_arrived(QStringLiteral("NO.REER"), monthly(START, NEWEST, spike));
    loader._obs_arrived(QStringLiteral("EA.REER"), monthly(START, NEWEST, [](int i) { return wave(i + 3); }));
    loader._obs_arrived(QStringLiteral("GB.REER"), monthly(START, NEWEST, [](int i) { return wave(i + 5); }));
    loader._obs_arrived(QStringLiteral("CA.REER"), monthly(START, NEWEST, [](int i) { return wave(i + 9); }));
    loader._obs_arrived(QStringLiteral("SE.REER"), monthly(NEWEST.addMonths(-1), NEWEST, wave));
    loader._obs_arrived(QStringLiteral("DK.REER"), monthly(START, NEWEST, [](int) { return 102.0; }));
    loader._obs_arrived(QStringLiteral("KR.REER"), monthly(QDate(2000, 1, 1), NEWEST, wave));
    loader._obs_arrived(QStringLiteral("JP.REER"), monthly(START, NEWEST, [](int i) { return i == 392 ? 60.0 : wave(i); }));
    // Nine series and the latest list are all the panel waits for. No event loop turn is run here,
    // so the answer that completes the set must already be on the board when it is read below.
    QVERIFY(p->settled());

    BoardModel* m = find_named<BoardModel>(p.get(), "board");
    QCOMPARE(m->rowCount(), 11);  // two bands and nine currencies
    QCOMPARE(cell(m, 0, 0), QStringLiteral("FXCA \u00b7 FULL window"));
    QVERIFY(cell(m, 0, m->columnCount() - 1).endsWith(QStringLiteral(" z avg")));
    QCOMPARE(cell(m, 1, 0), QStringLiteral("USD \u2014 US"));
    QCOMPARE(cell(m, 4, 0), QStringLiteral("NOK \u2014 Norway"));
    QCOMPARE(cell(m, 5, 0), QStringLiteral("CAD \u2014 Canada"));
    QCOMPARE(cell(m, 6, 0), QStringLiteral("OTHER \u00b7 FULL window"));
    QCOMPARE(cell(m, 1, 1), QStringLiteral("130.00"));
    QCOMPARE(cell(m, 1, 6), QStringLiteral("100"));  // the window's maximum
    QCOMPARE(cell(m, 1, 8), QStringLiteral("78d"));
    // Two prints: no statistics; flat: no z, a zero gap and the top percentile.
    QCOMPARE(cell(m, 7, 4), QStringLiteral("\u2014"));
    QCOMPARE(cell(m, 7, 6), QStringLiteral("\u2014"));
    QCOMPARE(cell(m, 8, 4), QStringLiteral("\u2014"));
    QCOMPARE(cell(m, 8, 5), QStringLiteral("+0.0%"));
    QCOMPARE(cell(m, 8, 6), QStringLiteral("100"));
    QCOMPARE(cell(m, 9, 8), QStringLiteral("78d \u26a0"));
    // Ranks count prints at or below the newest one: the dip is below all the others, so 1 / 393
    // is 0.25 %, shown as 0. By the same count a flat series reaches 100.
    QCOMPARE(cell(m, 10, 6), QStringLiteral("0"));  // the lowest of 393 ranks at 0.25

    // The tie ranks in table order; the weakest block starts with the weakest.
    QCOMPARE(p->ranking().front(), QStringLiteral("US.REER"));
    QCOMPARE(p->ranking().value(1), QStringLiteral("NO.REER"));
    // Nine currencies less SE and DK, which have no z-score to rank by.
    QCOMPARE(p->ranking().size(), 7);
    const QList<KvPair> strong = shown_pairs(find_named<SectionBox>(p.get(), "strongest_box"));
    QCOMPARE(strong.value(0).first->text(), QStringLiteral("USD"));
    QCOMPARE(strong.value(1).first->text(), QStringLiteral("NOK"));
    QCOMPARE(shown_pairs(find_named<SectionBox>(p.get(), "weakest_box")).value(0).first->text(), QStringLiteral("JPY"));
    QCOMPARE(kv(p.get(), "coverage_box", QStringLiteral("Currencies")), QStringLiteral("9 of 9"));
    // The starts differ (the common one, KR's later one and SE's one month before the end), so the
    // block counts them instead of printing one date.
    QCOMPARE(kv(p.get(), "coverage_box", QStringLiteral("History from")), QStringLiteral("3 dates"));
    QCOMPARE(kv(p.get(), "coverage_box", QStringLiteral("Observations")), QStringLiteral("393"));
    QCOMPARE(kv(p.get(), "coverage_box", QStringLiteral("Age spread")), QStringLiteral("78\u201378d"));
    QCOMPARE(kv(p.get(), "selected_box", QStringLiteral("Index")), QStringLiteral("130.00"));
    QCOMPARE(kv(p.get(), "selected_box", QStringLiteral("Range")), QStringLiteral("95.0\u2013130.0"));

    auto* ribbon = find_named<StatRibbon>(p.get(), "statRibbon");
    QCOMPARE(ribbon->cells().size(), 7);
    QCOMPARE(ribbon->cells().value(0).second, QStringLiteral("2026-09-01"));
    QCOMPARE(ribbon->cells().value(3).first, QStringLiteral("Z FULL"));
    QCOMPARE(ribbon->value_colours().value(3), UP_GREEN);
    QCOMPARE(ribbon->cells().value(5).second, QStringLiteral("USD"));
    QCOMPARE(ribbon->cells().value(6).second, QStringLiteral("JPY"));
    // The newest print is measured against the fixture's today, not the real clock, otherwise the
    // fixed 78 days here and on the board would drift.
    QCOMPARE(p->status_label()->text(), QStringLiteral("1 stale \u00b7 newest print 78d old"));
    QVERIFY(!error_tone(*p));

    auto* chart = find_named<MultiLineChart>(p.get(), "chart");
    // The index line and its mean line; the selection without a mean below leaves just one.
    QCOMPARE(chart->series_count(), 2);
    QVERIFY(find_named<ElidedLabel>(p.get(), "chartNote")->text().startsWith(QStringLiteral("USD \u2014 US \u00b7 FULL mean ")));

    // A click on Sweden's row selects it: too few prints for a mean line or the block's figures.
    emit find_named<QTableView>(p.get(), "board_view")->clicked(m->index(7, 0));
    QCOMPARE(p->selected_key(), QStringLiteral("SE.REER"));
    QCOMPARE(chart->series_count(), 1);
    QCOMPARE(kv(p.get(), "selected_box", QStringLiteral("Selected")), QStringLiteral("SEK"));
    // The row is left out altogether, not filled with a dash.
    QCOMPARE(kv(p.get(), "selected_box", QStringLiteral("Index")), QStringLiteral("<none>"));
    QCOMPARE(ribbon->cells().value(4).second, QStringLiteral("\u2014"));

    // The window re-ranks from the data held; the ribbon names it.
    find_named<QComboBox>(p.get(), "window_box")->setCurrentText(QStringLiteral("5Y"));
    // No new answer is handed over between the choice and this check, so the labels must come from
    // a redraw of what the loader already holds.
    QCOMPARE(cell(m, 6, 0), QStringLiteral("OTHER \u00b7 5Y window"));
    QCOMPARE(ribbon->cells().value(3).first, QStringLiteral("Z 5Y"));
    QCOMPARE(kv(p.get(), "coverage_box", QStringLiteral("Window")), QStringLiteral("5Y"));

    // A print after today reads ahead; one failure is named, two are counted.
    loader._obs_arrived(QStringLiteral("JP.REER"), monthly(START, QDate(2026, 12, 1), wave));
    // The December print replaces JP's whole series. From September to December is 91 days, 78
    // behind today and 13 ahead of it.
    QCOMPARE(cell(m, 10, 8), QStringLiteral("13d ahead"));
    // SE already has data, so this also covers a failure arriving after a good answer. A single
    // failure is spelled out as key, status code and message.
    loader._failed(QStringLiteral("SE.REER"), ApiError{500, QStringLiteral("injected fault")});
    QVERIFY(p->status_label()->text().contains(QStringLiteral("SE.REER: 500: injected fault")));
    QVERIFY(error_tone(*p));
    // The latest list fails under its own key and is counted among the series; the stale count
    // from its earlier answer stays in the text.
    loader._failed(QStringLiteral("latest"), ApiError{std::nullopt, QStringLiteral("timeout")});
    QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("1 stale \u00b7 2 series failed")), qPrintable(p->status_label()->text()));

    QSignalSpy commands(p.get(), &Panel::command_requested);
    // Row 0 is a band, not a currency, so it must send nothing; the single command counted below
    // comes from the NOK row.
    emit find_named<QTableView>(p.get(), "board_view")->doubleClicked(m->index(0, 0));
    emit find_named<QTableView>(p.get(), "board_view")->doubleClicked(m->index(4, 0));
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("ECWB NO.REER"));
}

void TestReerPanel::window_before_data()
{
    // The choice is made while the board has no rows, so it has to be kept until the first series
    // arrives.
    auto p = detached(fx_);
    find_named<QComboBox>(p.get(), "window_box")->setCurrentText(QStringLiteral("10Y"));
    BoardModel* m = find_named<BoardModel>(p.get(), "board");
    QCOMPARE(m->rowCount(), 0);
    // Two answers in one turn are drawn once, on the next turn of the event loop, the later one
    // shown.
    p->loader()._obs_arrived(QStringLiteral("GB.REER"), monthly(START, NEWEST, [](int) { return 50.0; }));
    p->loader()._obs_arrived(QStringLiteral("GB.REER"), monthly(START, NEWEST, wave));
    QCoreApplication::processEvents();
    QCOMPARE(cell(m, 0, 0), QStringLiteral("FXCA \u00b7 10Y window"));
    // Prints of 50 would show 50.00 here; the value of the wave shows that the second answer
    // replaced the first.
    QCOMPARE(cell(m, 3, 1), fmt_number(wave(392), 2));
    QCOMPARE(cell(m, 1, 1), QStringLiteral("\u2014"));  // the US row waits for its prints
    QCOMPARE(find_named<ElidedLabel>(p.get(), "chartNote")->text(), QStringLiteral("USD \u2014 US \u00b7 loading\u2026"));
    QCOMPARE(p->status_label()->text().left(10), QStringLiteral("1/9 series"));
}

void TestReerPanel::loads_from_the_stand_in()
{
    auto p = fx_.open<ReerPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    // Settling alone would not prove success, since a panel whose requests failed settles too;
    // hence the check of each series.
    for (const ReerSeries& s : ReerPanel::SERIES()) QVERIFY2(p->stats_for(s.key).has_value(), qPrintable(s.key));
    QVERIFY2(QRegularExpression(QStringLiteral("^1 stale \u00b7 newest print \\d+d old$")).match(p->status_label()->text()).hasMatch(),
             qPrintable(p->status_label()->text()));
    // All nine series start together here, so the date itself is shown, unlike the counted dates
    // in the scripted test.
    QCOMPARE(kv(p.get(), "coverage_box", QStringLiteral("History from")), QStringLiteral("1994-01-01"));
    QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 2);
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("reer")));
}

// `live` is how many of the nine series still hold levels. A failed latest list costs none of
// them, so that row expects 9 although its status is an error.
void TestReerPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("live");
    QTest::newRow("one series 500") << "/v1/macro/series/NO.REER/" << "500" << "NO.REER: 500: injected fault" << 8;
    QTest::newRow("latest truncated") << "/v1/macro/latest" << "truncate" << "latest: network: invalid JSON" << 9;
    QTest::newRow("one series stalled") << "/v1/macro/series/JP.REER/" << "stall" << "JP.REER: network: timeout" << 8;
    QTest::newRow("one series wrong types") << "/v1/macro/series/US.REER/" << "wrong_types" << "US.REER: unexpected answer" << 8;
    // The path stops before any key and so covers all the series; nine failures are counted rather
    // than named.
    QTest::newRow("every series 500") << "/v1/macro/series/" << "500" << "9 series failed" << 0;
}

void TestReerPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, piece);
    QFETCH(int, live);
    // Set before the panel is opened, because opening it starts the requests.
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<ReerPanel>(QString(), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
    QVERIFY(error_tone(*p));
    int loaded = 0;
    // Counts the levels held by the loader rather than board rows, since a currency without prints
    // still has a row.
    for (const ReerSeries& s : ReerPanel::SERIES()) loaded += p->loader().levels.value(s.key).empty() ? 0 : 1;
    QCOMPARE(loaded, live);
    // Both controls must work after a failure, as the reload button is the way back used below.
    QVERIFY(find_named<QPushButton>(p.get(), "reload_button")->isEnabled() && find_named<QComboBox>(p.get(), "window_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    // This wait relies on the click having unsettled the panel before it returns; on the old
    // settled state it would pass at once.
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QVERIFY(!p->status_label()->text().contains(QStringLiteral("/9 series")));
}

QTEST_MAIN(TestReerPanel)
#include "test_reer_panel.moc"
