// VOLX: the board, rail, ribbon and status on series handed to the loader (the window that
// re-ranks without a request, the band edges of nine values, a stale series, 22 GSPC closes
// with one trailing figure and no forward one, the presets waiting on their legs, the
// drill-down); then against the real stand-in: all seven series with GSPC's closes, the
// recession shading that survives a reload, the grab, and the fault switch on each kind of
// path with the rows that did load still shown and a clean reload afterwards.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "payloads/macro_loader.h"
#include "core/api_client.h"
#include "functions/options/volx_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/shown_pairs.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "core/formatters.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

using namespace functions::options;
using Json = nlohmann::ordered_json;

namespace {

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// The value a rail block (by object name) shows for `key`.
QString kv(const QWidget* panel, const char* block, const QString& key)
{
    for (const KvPair& r : shown_pairs(find_named<SectionBox>(panel, block)))
        if (r.first->isVisible() || !r.first->text().isEmpty())
            if (r.first->text() == key) return r.second->text();
    return QStringLiteral("<none>");
}

QString day(int i) { return QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate); }

// Daily observations from 2020-01-01, one a day.
Json observations(const std::vector<double>& values, int first = 0)
{
    Json list = Json::array();
    for (std::size_t i = 0; i < values.size(); ++i)
        list.push_back({{"date", day(first + int(i)).toStdString()}, {"value", values[i]}});
    return Json{{"unit", "pp"}, {"observations", list}};
}

Json bars(int n)
{
    Json out = Json::array();
    for (int i = 0; i < n; ++i)
        out.push_back({{"date", day(i).toStdString()}, {"close", 100.0 * std::exp(0.01 * std::sin(i * 1.3))}});
    return Json{{"bars", out}, {"currency", "USD"}};
}

// A panel cut off from its own answers, with every part but GSPC handed over.
std::unique_ptr<VolxPanel> handed(PanelFixture& fx, const std::vector<double>& vix, const std::vector<double>& vix3m)
{
    auto p = std::make_unique<VolxPanel>(fx.api());
    p->set_context(std::nullopt);
    p->detach();
    macro::MacroLoader& loader = p->loader();
    loader._latest_arrived(Json::parse(R"([{"key": "US.VIX.GOLD", "stale": true, "date": "2020-01-09"}])"));
    for (const VolxSeries& s : VolxPanel::SERIES()) {
        if (s.key == VolxPanel::VIX) loader._obs_arrived(s.key, observations(vix));
        else if (s.key == VolxPanel::VIX3M) loader._obs_arrived(s.key, observations(vix3m));
        else if (s.key == QLatin1String("US.VIX.OIL")) loader._obs_arrived(s.key, Json{{"observations", Json::array()}});
        else loader._obs_arrived(s.key, observations({20, 21, 22}));
    }
    // Answers that land together are drawn once, on the next turn of the event loop.
    QCoreApplication::processEvents();
    return p;
}

}  // namespace

class TestVolxPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }
    void board_rail_and_window();
    void closes_presets_and_drill();
    void loads_from_the_stand_in();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

void TestVolxPanel::board_rail_and_window()
{
    // VIX over nine days, the last one the maximum; VIX3M inverted on days 2-3 and day 8.
    auto p = handed(fx_, {12, 14, 30, 28, 16, 15, 17, 18, 31}, {15, 16, 25, 27, 18, 17, 19, 20, 30});
    BoardModel* m = find_named<BoardModel>(p.get(), "board");
    QCOMPARE(m->rowCount(), 9);  // two bands and seven series
    QCOMPARE(m->headerData(6, Qt::Horizontal).toString(), VolxPanel::SPARK_TITLE);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("EQUITY INDEX VOL (ann. %) \u00b7 5Y window"));
    QCOMPARE(m->index(6, 0).data().toString(), QStringLiteral("COMMODITY ETF VOL (ann. %) \u00b7 5Y window"));
    QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("31.00"));
    QCOMPARE(m->index(1, 2).data().toString(), QStringLiteral("+13.00"));
    QCOMPARE(m->index(1, 3).data().toString(), QStringLiteral("100"));
    QCOMPARE(m->index(1, 4).data().toString(), QStringLiteral("stress"));
    QCOMPARE(m->index(1, 5).data().toString(), QStringLiteral("12.00\u201331.00"));
    QCOMPARE(m->index(1, 6).data().toString(), QString());  // a drawn sparkline
    QCOMPARE(m->index(1, 7).data().toString(), QStringLiteral("2020-01-01"));
    // A series without points: its name and dashes; a stale series marks its date.
    QCOMPARE(m->index(7, 0).data().toString(), QStringLiteral("OVX \u2014 crude oil ETF"));
    QCOMPARE(m->index(7, 1).data().toString(), QStringLiteral("\u2014"));
    QCOMPARE(m->index(7, 6).data().toString(), QStringLiteral("\u2014"));
    QCOMPARE(m->index(8, 8).data().toString(), QStringLiteral("2020-01-03 \u26a0"));
    QCOMPARE(m->index(6, m->columnCount() - 1).data().toString(), QStringLiteral("100 %ile avg"));

    // Nine values: p10 the first sorted, p30 the third, p70 the seventh, p90 the ninth.
    QCOMPARE(kv(p.get(), "band_box", QStringLiteral("Window")), QStringLiteral("5Y \u00b7 9"));
    QCOMPARE(kv(p.get(), "band_box", QStringLiteral("p10")), QStringLiteral("12.00"));
    QCOMPARE(kv(p.get(), "band_box", QStringLiteral("p30")), QStringLiteral("15.00"));
    QCOMPARE(kv(p.get(), "band_box", QStringLiteral("p70")), QStringLiteral("28.00"));
    QCOMPARE(kv(p.get(), "band_box", QStringLiteral("p90")), QStringLiteral("31.00"));
    QCOMPARE(kv(p.get(), "band_box", QStringLiteral("Median")), QStringLiteral("17.00"));
    QCOMPARE(kv(p.get(), "band_box", QStringLiteral("Today")), QStringLiteral("100 \u00b7 stress"));

    QCOMPARE(kv(p.get(), "term_box", QStringLiteral("VIX3M \u2212 VIX")), QStringLiteral("-1.00"));
    QCOMPARE(kv(p.get(), "term_box", QStringLiteral("State")), QStringLiteral("INVERTED"));
    QCOMPARE(kv(p.get(), "term_box", QStringLiteral("Inverted share")), QStringLiteral("33.3%"));
    QCOMPARE(kv(p.get(), "term_box", QStringLiteral("Shared sessions")), QStringLiteral("3 / 9"));
    QCOMPARE(kv(p.get(), "term_box", QStringLiteral("Last inversion")), QStringLiteral("2020-01-09"));
    QCOMPARE(kv(p.get(), "premium_box", QStringLiteral("Premium")), QStringLiteral("\u2014"));

    const auto cells = find_named<StatRibbon>(p.get(), "statRibbon")->cells();
    QCOMPARE(cells.value(0).second, QStringLiteral("2020-01-09"));
    QCOMPARE(cells.value(3).first, QStringLiteral("%ILE 5Y"));
    QCOMPARE(cells.value(4).second, QStringLiteral("stress"));
    QCOMPARE(cells.value(5).second, QStringLiteral("-1.00"));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->value_colours().value(5), DOWN_RED);
    QCOMPARE(cells.value(6).second, QStringLiteral("\u2014"));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->value_colours().value(6), WHITE);

    // The footnote's figures are the data's: the newest VIX and its ranks, the inversions and
    // VIX's median on them (30, 28, 31) against the rest (12, 14, 16, 15, 17, 18).
    const QString foot = find_named<QLabel>(p.get(), "footnoteStrip")->text();
    QCOMPARE(foot, p->footnote_text());
    QVERIFY2(foot.contains(QStringLiteral("VIX at 31.00 is the 100th percentile of the last year, the 100th of five, the "
                                          "100th of ten and the 100th of its 2020- history")),
             qPrintable(foot));
    QVERIFY2(foot.contains(QStringLiteral("inverts on 33.3% of 9 shared sessions and VIX's median on those days is 30.0 "
                                          "against 15.5 on the rest")),
             qPrintable(foot));
    QVERIFY(foot.contains(QStringLiteral("(VIX 2020, GVZ 2020)")));
    QVERIFY(!foot.contains(QStringLiteral("14.63")));
    // So are the chart note's: the term-structure preset, and the equity family's correlations
    // (VXN, VXD and RVX move alike over their three days; VIX's first three days do not).
    QCOMPARE(find_named<ElidedLabel>(p.get(), "chartNote")->text(), p->preset_note(0));
    QCOMPARE(p->preset_note(0), QStringLiteral("the front leg above the back one is the inversion \u2014 33.3% of shared "
                                               "sessions, and VIX's median on those days is 30.0"));
    QVERIFY2(p->preset_note(2).contains(QStringLiteral("they correlate 0.91-1.00 in levels")), qPrintable(p->preset_note(2)));

    QVERIFY(p->status_label()->text().contains(QStringLiteral("1 stale \u00b7 6/7 series with history")));
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("GSPC closes loading\u2026")));

    // The window's label follows the picker, without a request.
    QTest::mouseClick(find_labelled<ElidedButton>(p.get(), "window_group", QStringLiteral("FULL")), Qt::LeftButton);
    QCOMPARE(p->window(), QStringLiteral("FULL"));
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("EQUITY INDEX VOL (ann. %) \u00b7 FULL window"));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(3).first, QStringLiteral("%ILE FULL"));

    // A longer history: 1Y keeps the last year only and the same last print ranks lower.
    std::vector<double> long_vix;
    for (int i = 0; i < 800; ++i) long_vix.push_back(i < 400 ? 40.0 : 10.0 + (i % 10));
    long_vix.back() = 15.0;
    // Two answers in one turn: the drawing that follows shows the later one.
    p->loader()._obs_arrived(VolxPanel::VIX, observations({50, 60}));
    p->loader()._obs_arrived(VolxPanel::VIX, observations(long_vix));
    QCoreApplication::processEvents();
    QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("15.00"));
    const QString full_rank = m->index(1, 3).data().toString();
    QTest::mouseClick(find_labelled<ElidedButton>(p.get(), "window_group", QStringLiteral("1Y")), Qt::LeftButton);
    QCOMPARE(full_rank, QStringLiteral("30"));
    QCOMPARE(m->index(1, 3).data().toString(), QStringLiteral("60"));
    QCOMPARE(kv(p.get(), "band_box", QStringLiteral("Window")), QStringLiteral("1Y \u00b7 366"));
}

void TestVolxPanel::closes_presets_and_drill()
{
    auto p = handed(fx_, std::vector<double>(90, 20.0), std::vector<double>(90, 22.0));
    // The realized presets wait for GSPC.
    find_named<QComboBox>(p.get(), "preset_box")->setCurrentIndex(4);
    QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 0);
    QVERIFY(find_named<ElidedLabel>(p.get(), "chartNote")->text().endsWith(QStringLiteral(" \u00b7 loading\u2026")));

    // 22 closes give one trailing value and no forward one.
    p->on_board(Json{{"indices", {{{"code", "GSPC"}, {"name", "S&P 500"}, {"security_id", 9001}}}}}, p->generation());
    p->on_closes(bars(22), p->generation());
    QCOMPARE(p->series(VolxPanel::RV_TRAILING).size(), std::size_t(1));
    QVERIFY(p->series(VolxPanel::RV_FORWARD).empty());
    QVERIFY2(p->status_label()->text().endsWith(QStringLiteral("22 GSPC closes \u00b7 forward sigma ends \u2014")),
             qPrintable(p->status_label()->text()));
    QVERIFY(!error_tone(*p));
    QCOMPARE(kv(p.get(), "premium_box", QStringLiteral("VIX (implied)")), QStringLiteral("20.00"));
    QVERIFY(find_named<MultiLineChart>(p.get(), "chart")->series_count() == 0);  // the forward leg is still empty

    // With 60 closes every realized leg is there (the forward one stamped on the first 39
    // sessions); the premium's forward side fills the rail.
    p->on_closes(bars(60), p->generation());
    QCOMPARE(p->series(VolxPanel::RV_FORWARD).size(), std::size_t(39));
    QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 3);
    QVERIFY(!find_named<ElidedLabel>(p.get(), "chartNote")->text().contains(QStringLiteral("loading")));
    QCOMPARE(kv(p.get(), "premium_box", QStringLiteral("Last SCORED print")), QStringLiteral("2020-02-08"));
    QCOMPARE(kv(p.get(), "premium_box", QStringLiteral("Realized, trailing 21d")), fmt_number(p->series(VolxPanel::RV_TRAILING).back().second, 2));
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("60 GSPC closes \u00b7 forward sigma ends 51d back")));

    // An older load's answer is ignored; a board without GSPC is the benchmark's error.
    p->on_closes(bars(30), p->generation() - 1);
    QCOMPARE(p->closes().size(), std::size_t(60));
    p->on_board(Json{{"indices", Json::array()}}, p->generation());
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("GSPC not on the index board")));
    QVERIFY(error_tone(*p));

    // Double-click drills from a series row, never from a band.
    QSignalSpy commands(p.get(), &Panel::command_requested);
    emit find_named<QTableView>(p.get(), "board_view")->doubleClicked(find_named<BoardModel>(p.get(), "board")->index(0, 0));
    emit find_named<QTableView>(p.get(), "board_view")->doubleClicked(find_named<BoardModel>(p.get(), "board")->index(1, 0));
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("ECWB US.VIX"));
    QCOMPARE(p->display_title(), QStringLiteral("VOLX"));
}

void TestVolxPanel::loads_from_the_stand_in()
{
    auto p = fx_.open<VolxPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    for (const VolxSeries& s : VolxPanel::SERIES()) QVERIFY2(!p->series(s.key).empty(), qPrintable(s.key));
    QVERIFY(p->closes().size() > 5000);
    QVERIFY(p->status_label()->text().contains(QStringLiteral(" GSPC closes \u00b7 forward sigma ends ")));
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("d back")));
    QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 2);
    QVERIFY(!find_named<BoardModel>(p.get(), "board")->index(1, 3).data().toString().isEmpty());
    // The footnote speaks of the VIX the panel shows, and its correlations are worked out.
    const QString foot = find_named<QLabel>(p.get(), "footnoteStrip")->text();
    QVERIFY2(foot.contains(QStringLiteral("VIX at %1 is the ").arg(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(1).second)), qPrintable(foot));
    QVERIFY2(!foot.contains(QStringLiteral("OVX correlates \u2014")) && !foot.contains(QStringLiteral("over \u2014 sessions")),
             qPrintable(foot));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("volx")));

    // Recession shading asks for the indicator once, and again after a reload.
    find_named<QComboBox>(p.get(), "shading_box")->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(!find_named<MultiLineChart>(p.get(), "chart")->shading_spans().empty(), 15000);
    p->reload();
    QVERIFY(find_named<MultiLineChart>(p.get(), "chart")->shading_spans().empty() || !p->settled());
    QTRY_VERIFY_WITH_TIMEOUT(p->settled() && !find_named<MultiLineChart>(p.get(), "chart")->shading_spans().empty(), 30000);
    QVERIFY(p->loader().requested(macro::RECESSION_KEY));
    find_named<QComboBox>(p.get(), "shading_box")->setCurrentIndex(2);
    QVERIFY(find_named<MultiLineChart>(p.get(), "chart")->shading_spans().empty());
}

void TestVolxPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("live");  // series with history while the fault is on
    QTest::newRow("series 500") << "/v1/macro/series/US.VIX.GOLD/" << "500" << "US.VIX.GOLD: 500: injected fault" << 6;
    QTest::newRow("latest truncated") << "/v1/macro/latest" << "truncate" << "latest: network: invalid JSON" << 7;
    QTest::newRow("series stalled") << "/v1/macro/series/US.VIX.RUT/" << "stall" << "US.VIX.RUT: network: timeout" << 6;
    QTest::newRow("series wrong types") << "/v1/macro/series/US.VIX/" << "wrong_types" << "US.VIX: unexpected answer" << 6;
    QTest::newRow("board 500") << "/v1/indices" << "500" << "GSPC: 500: injected fault" << 7;
    QTest::newRow("board wrong types") << "/v1/indices" << "wrong_types" << "GSPC not on the index board" << 7;
}

void TestVolxPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, piece);
    QFETCH(int, live);
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<VolxPanel>(QString(), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
    QVERIFY(error_tone(*p));
    int with_history = 0;
    for (const VolxSeries& s : VolxPanel::SERIES()) with_history += p->series(s.key).empty() ? 0 : 1;
    QCOMPARE(with_history, live);
    QVERIFY(find_named<QPushButton>(p.get(), "reload_button")->isEnabled() && find_named<QComboBox>(p.get(), "shading_box")->isEnabled() && find_named<QComboBox>(p.get(), "preset_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QVERIFY(!p->status_label()->text().contains(QStringLiteral("series with history")));
}

QTEST_MAIN(TestVolxPanel)
#include "test_volx_panel.moc"
