// NMAT against the stand-in: sixteen monthly rows with their histories, the rails, and the
// overlay chart: a choice whose world series is not yet stored waits for it, then rebases both
// lines to 100 at their first common month; on handed histories a zero base is passed over and
// lines without a common month leave the chart empty; the fault switch on its paths, a failed
// chart series included.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>

#include <cmath>

#include "functions/macro/nmat_panel.h"
#include "housing_handed.h"
#include "support/client/detached_panel.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::macro;

namespace {

// The tone is a dynamic property of the status label. A label that never got one converts to an
// empty string and so doesn't count as an error.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString note(const QWidget* p) { return find_named<ElidedLabel>(p, "chartNote")->text(); }

// Stops at the slash after the key and names no endpoint, so the fault is set for the series as a
// whole.
const QString LUMBER_PATH = QStringLiteral("/v1/macro/series/US.PPI.LUMBER/");

}  // namespace

class TestNmatPanel : public QObject {
    Q_OBJECT
private slots:
    // When this check fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // Qt Test calls init() before each data row too, so every row starts without the fault of the
    // row before.
    void init() { QVERIFY(fx_.clear_faults()); }

    void loads_and_rebases_a_world_overlay()
    {
        auto p = fx_.open<NmatPanel>(QString(), {.args = {}, .size = {1500, 900}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
        QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("16/16 board series with history")), qPrintable(p->status_label()->text()));
        // Only the shape is checked, such as 2026M09 here and 2026K3 for the quarterly table, so
        // the test doesn't depend on which period is the newest.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}M\\d{2}$")).match(table_cell(p.get(), "board", QStringLiteral("Timber"), QStringLiteral("Month"))).hasMatch());
        QVERIFY(table_cell(p.get(), "energy", QStringLiteral("Diesel (pump)"), QStringLiteral("Latest")).endsWith(QStringLiteral(" NOK/l")));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}K[1-4]$")).match(table_cell(p.get(), "roads", QStringLiteral("Asphalt works"), QStringLiteral("Qtr"))).hasMatch());
        auto* chart = find_named<MultiLineChart>(p.get(), "chart");
        QCOMPARE(chart->series_count(), 5);
        QCOMPARE(note(p.get()), QStringLiteral("native levels — one shared base (2015=100)"));
        QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("nmat")));

        // The US series is not stored yet: the choice waits for it, then both start at 100.
        auto* combo = find_named<QComboBox>(p.get(), "overlay_combo");
        // The combo box emits its signal inside this call and the event loop doesn't run before
        // the next checks. No answer can slip in, so the loading note and the empty chart are
        // certain to be seen.
        combo->setCurrentIndex(1);
        QCOMPARE(note(p.get()), QStringLiteral("different bases — both rebased to 100 at the first common month · loading…"));
        QCOMPARE(chart->series_count(), 0);
        QVERIFY(!p->settled());
        QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 15000);
        // The pattern ends right after the month, so a note that reports a skipped zero base would
        // fail here.
        QVERIFY2(QRegularExpression(QStringLiteral("^rebased = 100 at \\d{4}-\\d{2}$")).match(note(p.get())).hasMatch(), qPrintable(note(p.get())));
        QCOMPARE(chart->series_count(), 2);
        // Back and forth: everything is stored, nothing more is asked for.
        combo->setCurrentIndex(0);
        // A request would leave the panel unsettled, and the next line checks settled() without
        // waiting.
        combo->setCurrentIndex(1);
        QVERIFY(p->settled());
        QCOMPARE(chart->series_count(), 2);
    }

    // Both histories end in October 2026 and run back a month per value, so lists of different
    // length start in different months.
    void rebase_passes_over_a_zero_base_data()
    {
        QTest::addColumn<std::vector<double>>("timber");
        QTest::addColumn<std::vector<double>>("lumber");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("lines");
        // August has timber at 0 and can't be a base. September can: timber becomes 100, 110 and
        // lumber 100, about 104.5.
        QTest::newRow("zero base skipped") << std::vector<double>{0, 50, 55} << std::vector<double>{200, 220, 230}
                                           << "rebased = 100 at 2026-09 (zero base at 2026-08 skipped)" << 2;
        // Lumber starts in September, so timber's August value of 40 is left out. If it were kept,
        // the timber line would start at 80.
        QTest::newRow("first common month") << std::vector<double>{40, 50, 55} << std::vector<double>{220, 230}
                                            << "rebased = 100 at 2026-09" << 2;
        // September is zero in both and October is zero in timber, so no month can serve as base,
        // although lumber reads 5 in October.
        QTest::newRow("only zero bases") << std::vector<double>{0, 0} << std::vector<double>{0, 5}
                                         << "no overlapping month with a non-zero base to rebase on" << 0;
    }

    void rebase_passes_over_a_zero_base()
    {
        QFETCH(std::vector<double>, timber);
        QFETCH(std::vector<double>, lumber);
        // The stand-in holds back the lumber history; only the handed one reaches the panel.
        QVERIFY(fx_.fault(LUMBER_PATH, QStringLiteral("stall")));
        auto p = housing_handed<NmatPanel>(fx_);
        // Choosing the overlay makes the panel want the lumber history, so the stall has to be in
        // place before this line.
        find_named<QComboBox>(p.get(), "overlay_combo")->setCurrentIndex(1);
        const QDate last(2026, 10, 1);
        // The note and the lines are checked right after these two calls with no wait between, so
        // the panel has to redraw inside _levels_arrived().
        p->_levels_arrived(QStringLiteral("NO.MAT.TIMBER"), history(last, 1, timber));
        p->_levels_arrived(QStringLiteral("US.PPI.LUMBER"), history(last, 1, lumber));
        QFETCH(QString, expected);
        QFETCH(int, lines);
        QCOMPARE(note(p.get()), expected);
        auto* chart = find_named<MultiLineChart>(p.get(), "chart");
        QCOMPARE(chart->series_count(), lines);
        // The row without lines skips this loop and rests on the note and the count above.
        for (const plot::Curve* line : chart->series_curves()) {
            const std::vector<double> ys = line->ys();
            QVERIFY(!ys.empty());
            // The first point has to be the base month itself. A point kept from before it would
            // show here as some other number. QCOMPARE allows doubles a tiny rounding difference.
            QCOMPARE(ys.front(), 100.0);
            // Dividing by a zero base would give infinity or NaN.
            for (const double y : ys) QVERIFY(std::isfinite(y));
        }
    }

    // Each row names a path, the kind of fault and the piece of status text it has to cause.
    // Timber is not among the faulted series, because server_faults() uses its row to show that
    // the rest still loads.
    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("piece");
        const QString series = QStringLiteral("/v1/macro/series/NO.MAT.STEEL/observations");
        add_fault_rows("series", {.wrong_types = "NO.MAT.STEEL: unexpected answer", .lead = "NO.MAT.STEEL: ", .path = series}, series);
        QTest::newRow("latest 500") << "/v1/macro/latest" << "500" << "latest: 500: injected fault";
        QTest::newRow("latest wrong types") << "/v1/macro/latest" << "wrong_types" << "latest: unexpected answer";
        QTest::newRow("year-on-year 500") << "/v1/macro/series/NO.SAWLOG.PINE/" << "500" << "NO.SAWLOG.PINE: 500: injected fault";
    }

    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, piece);
        // Opening the panel starts its load, so the fault has to be set first.
        QVERIFY(fx_.fault(path, kind));
        auto p = fx_.open<NmatPanel>(QString(), {});
        QVERIFY(p);
        // A failed request also counts as finished: settled() says that nothing is pending, not
        // that everything arrived.
        QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
        QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
        QVERIFY(error_tone(*p));
        // This holds for the rows that fail the latest request too, so the yearly change does not
        // depend on that answer.
        QVERIFY(table_cell(p.get(), "board", QStringLiteral("Timber"), QStringLiteral("%Y/Y")) != QStringLiteral("—"));
        QVERIFY(find_named<QComboBox>(p.get(), "overlay_combo")->isEnabled());

        QVERIFY(fx_.clear_faults());
        QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
        // The panel was already settled before the click, with errors. Only both conditions
        // together show that the reload has succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(p->settled() && p->errors().isEmpty(), 30000);
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
        QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 5);
    }

    // A failed overlay series shows in two places: the note goes on waiting, and the status line
    // carries the error.
    void a_failed_chart_series_keeps_the_choice_waiting()
    {
        QVERIFY(fx_.fault(LUMBER_PATH, QStringLiteral("500")));
        auto p = fx_.open<NmatPanel>(QString(), {});
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
        find_named<QComboBox>(p.get(), "overlay_combo")->setCurrentIndex(1);
        // Waits for the lumber request to end in its failure. After that the loading note can't be
        // put down to an answer still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 15000);
        QVERIFY(note(p.get()).endsWith(QStringLiteral(" · loading…")));
        QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 0);
        QVERIFY(p->status_label()->text().endsWith(QStringLiteral("US.PPI.LUMBER: 500: injected fault")));
        // The lumber series belongs to the overlay and not to the sixteen board rows, so its
        // failure leaves the coverage count whole.
        QVERIFY(p->status_label()->text().startsWith(QStringLiteral("16/16 board series with history")));
    }

private:
    PanelFixture fx_;
};

QTEST_MAIN(TestNmatPanel)
#include "test_nmat_panel.moc"
