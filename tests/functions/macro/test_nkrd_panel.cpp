// NKRD: percentage-point moves by calendar lookback (a zero in the lookback month is a
// difference, not a gap), the spread and floating-share rows computed from pairs by calendar
// month without a mark or drill-down, the four-quarter migration sums, the annual changes of
// the social-housing lending, the conditions dates as sent, the ribbon's "as of" from the
// history only, then against the stand-in: every row and the pair presets, and the fault switch.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>

#include "functions/macro/nkrd_panel.h"
#include "housing_handed.h"
#include "support/client/detached_panel.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// The preset test compares this text with the recipe's whole note, so the label's text() has to
// give the full wording even where the panel is too narrow to show it.
QString note(const QWidget* p) { return find_named<ElidedLabel>(p, "chartNote")->text(); }

// Labels by which table_cell finds the two computed rows. They must match the panel's row texts
// character for character, and the spread uses the minus sign "−", not a hyphen.
const QString SPREAD = QStringLiteral("New − outstanding (spread)");
const QString SHARE = QStringLiteral("Floating share of stock");

}  // namespace

class TestNkrdPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // QtTest runs init() before every slot and before every data row. A failed check leaves its
    // slot at once, possibly with a fault still switched on, so clearing here keeps one failure
    // from spreading to the next row.
    void init() { QVERIFY(fx_.clear_faults()); }

    void formatters_data()
    {
        // The type streamed into a row must be exactly the column's type, hence 3000.0 and not
        // 3000. The string literals are stored as QString by QtTest's own overload.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pp");
        QTest::addColumn<QString>("pp0");
        QTest::newRow("small") << 0.14 << "+0.14" << "+0";
        // Only the form without decimals groups thousands; the two-decimal form gives +3000.00.
        QTest::newRow("thousands") << 3000.0 << "+3000.00" << "+3,000";
        QTest::newRow("negative") << -120.0 << "-120.00" << "-120";
        // The sign follows the rounded value: -0.001 rounds to zero and is shown with a plus,
        // never as "-0.00".
        QTest::newRow("rounds to zero") << -0.001 << "+0.00" << "+0";
    }

    void formatters()
    {
        QFETCH(double, value);
        QFETCH(QString, pp);
        QFETCH(QString, pp0);
        QCOMPARE(housing_fmt_pp(value), pp);
        QCOMPARE(housing_fmt_pp0(value), pp0);
        // An empty QVariant is a missing value and gives a dash, which keeps it apart from a real
        // zero, shown as +0.00.
        QCOMPARE(housing_fmt_pp(QVariant()), QStringLiteral("—"));
    }

    void point_moves_and_computed_rows()
    {
        auto p = housing_handed<NkrdPanel>(fx_);
        // The latest values are handed over before any history, so the checks that follow can tell
        // which cells they fill on their own. Households is sent as 3.1 here and its board row
        // still stays empty.
        p->_latest_arrived_cb(Json::array({latest_row("NO.K2.HH", 3.1, 3.0, "2026-11-01", true, "M"),
                                           latest_row("NO.POLICY_RATE", 4.0, 4.25, "2026-12-17", false, "D"),
                                           latest_row("NO.FCI.HOUSING", std::nullopt, std::nullopt, "2026-12-18", false, "D")}));
        // Only the history fills a row, and so the ribbon's "as of".
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Households"), QStringLiteral("Period")), QStringLiteral("—"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("as of"))->first, QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "conditions", QStringLiteral("Policy rate"), QStringLiteral("Latest")), QStringLiteral("4.00 %"));
        // A null value blanks the value cell alone; the row keeps the date that came with it.
        QCOMPARE(table_cell(p.get(), "conditions", QStringLiteral("FCI housing (0 = normal)"), QStringLiteral("Latest")), QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "conditions", QStringLiteral("FCI housing (0 = normal)"), QStringLiteral("As of")), QStringLiteral("2026-12-18"));

        // Thirteen months ending 2026-11 with 0 a year back: a difference, not a gap.
        std::vector<double> k2(13, 3.0);
        // The values run from oldest to newest, so the front is 2025-11, exactly twelve months
        // before the last. Δ12m is 3.0 − 0.0 = +3.00; treating zero as missing, or dividing by it,
        // would lose the cell.
        k2.front() = 0.0;
        p->_levels_arrived(QStringLiteral("NO.K2.HH"), history(QDate(2026, 11, 1), 1, k2));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Households"), QStringLiteral("Δ12m")), QStringLiteral("+3.00"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Households"), QStringLiteral("Δprev")), QStringLiteral("+0.00"));
        // The period comes from the history, while the ⚠ goes with the true flag that this series
        // alone was given in the latest answer above.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Households"), QStringLiteral("Period")), QStringLiteral("2026M11 ⚠"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("as of"))->first, QStringLiteral("2026M11 ⚠"));
        const auto* board = find_named<BoardModel>(p.get(), "board");
        // Households is the only row with history so far. Its last column repeats the twelve-month
        // move, with the unit attached.
        QCOMPARE(board->index(0, board->columnCount() - 1).data().toString(), QStringLiteral("+3.00pp"));

        // New rates miss nothing, outstanding misses 2026-10: the spread has no October, so
        // its Δprev is missing.
        p->_levels_arrived(QStringLiteral("NO.MORT.NEW"), history(QDate(2026, 11, 1), 1, {5.5, 5.4, 5.3}));
        Json out = history(QDate(2026, 11, 1), 1, {5.0, 5.0, 5.1});
        // Index 1 of September, October, November is October. The spread is left with 5.5 − 5.0 =
        // 0.50 for September and 5.3 − 5.1 = 0.20 for November. Δprev looks for the calendar month
        // before, so it must not fall back to September and show -0.30.
        out["observations"].erase(out["observations"].begin() + 1);
        p->_levels_arrived(QStringLiteral("NO.MORT.OUT"), out);
        QCOMPARE(table_cell(p.get(), "board", SPREAD, QStringLiteral("Latest")), QStringLiteral("0.20"));
        QCOMPARE(table_cell(p.get(), "board", SPREAD, QStringLiteral("Δprev")), QStringLiteral("—"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("pass-through"))->first, QStringLiteral("+0.20pp"));

        // A census quarter with a zero total drops out of the share; quarters step three months.
        p->_levels_arrived(QStringLiteral("NO.MORT.VOL.FLOAT"), history(QDate(2026, 7, 1), 3, {80, 81, 82, 90, 85}));
        // The quarters run from 2025-07 to 2026-07, and the zero total falls on 2026-04, where a
        // share would divide by zero. The latest share is 85 / 100. The quarter before it is gone,
        // so Δprev is a dash, while the year-back quarter gives 85 − 80 = +5.00.
        p->_levels_arrived(QStringLiteral("NO.MORT.VOL"), history(QDate(2026, 7, 1), 3, {100, 100, 100, 0, 100}));
        QCOMPARE(table_cell(p.get(), "board", SHARE, QStringLiteral("Latest")), QStringLiteral("85.00"));
        QCOMPARE(table_cell(p.get(), "board", SHARE, QStringLiteral("Δprev")), QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "board", SHARE, QStringLiteral("Δ12m")), QStringLiteral("+5.00"));
        QCOMPARE(table_cell(p.get(), "board", SHARE, QStringLiteral("Period")), QStringLiteral("2026K3"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("floating share"))->first, QStringLiteral("85.0%"));
        QCOMPARE(board->command_at(board->rowCount() - 1), QString());
        // Five histories were handed over, yet the count is 3 of 8: it follows the board's own key
        // list, which holds 8 keys, and not every answer that arrives.
        QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("3/8 board series with history")), qPrintable(p->status_label()->text()));
    }

    void migration_and_annual_changes()
    {
        auto p = housing_handed<NkrdPanel>(fx_);
        // Bergen from 2025K1; the out-series lacks 2025K3, which removes the sums that cover it.
        p->_levels_arrived(QStringLiteral("NO.MIG.BERGEN.IN"), history(QDate(2026, 10, 1), 3, {100, 100, 100, 100, 100, 100, 100, 100}));
        Json out = history(QDate(2026, 10, 1), 3, {90, 90, 90, 90, 90, 90, 90, 90});
        // Index 2 counted from 2025K1 is 2025K3. The sum at 2026K4 covers 2026K1 to K4 and gives 4
        // × (100 − 90) = +40. The sum a year earlier needs all of 2025, so it is missing rather
        // than a total of three quarters.
        out["observations"].erase(out["observations"].begin() + 2);
        p->_levels_arrived(QStringLiteral("NO.MIG.BERGEN.OUT"), out);
        QCOMPARE(table_cell(p.get(), "migration", QStringLiteral("Bergen"), QStringLiteral("4Q net")), QStringLiteral("+40"));
        QCOMPARE(table_cell(p.get(), "migration", QStringLiteral("Bergen"), QStringLiteral("Yr ago")), QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "migration", QStringLiteral("Bergen"), QStringLiteral("Qtr")), QStringLiteral("2026K4"));
        // No flows were handed over for Oslo, and a city without data shows a dash, not a net of
        // zero.
        QCOMPARE(table_cell(p.get(), "migration", QStringLiteral("Oslo"), QStringLiteral("4Q net")), QStringLiteral("—"));
        const HousingPoints sums = housing_net4q(
            {{QDate(2026, 1, 1), 5}, {QDate(2026, 4, 1), 5}, {QDate(2026, 7, 1), 5}, {QDate(2026, 10, 1), 5}},
            {{QDate(2026, 1, 1), 1}, {QDate(2026, 4, 1), 1}, {QDate(2026, 7, 1), 1}, {QDate(2026, 10, 1), 1}});
        QCOMPARE(sums.size(), size_t(1));  // the first sum at the fourth quarter
        // Each quarter nets 5 − 1 = 4, and four of them make 16. The three earlier quarters have
        // no full window and give no point.
        QCOMPARE(sums.front().second, 16.0);

        p->_latest_arrived_cb(Json::array({latest_row("NO.HB.STARTLOAN", 14.5e9, 14e9, "2025-01-01", false, "A"),
                                           latest_row("NO.HB.STARTLOAN.N", 9100, 9000, "2025-01-01", false, "A")}));
        // The amounts are in kroner and the table shows billions, so 14.5e9 reads 14.50. The
        // change is 14.5 / 14.0 − 1 = +3.57%.
        p->_levels_arrived(QStringLiteral("NO.HB.STARTLOAN"), history(QDate(2025, 1, 1), 12, {14.0e9, 14.5e9}));
        // One year of history leaves nothing a year back to compare with, although the latest
        // answer above also carries 9000 for this series.
        p->_levels_arrived(QStringLiteral("NO.HB.STARTLOAN.N"), history(QDate(2025, 1, 1), 12, {9100}));
        QCOMPARE(table_cell(p.get(), "husbanken", QStringLiteral("Start loans (NOK bn)"), QStringLiteral("Latest")), QStringLiteral("14.50"));
        QCOMPARE(table_cell(p.get(), "husbanken", QStringLiteral("Start loans (NOK bn)"), QStringLiteral("%Y/Y")), QStringLiteral("+3.57%"));
        QCOMPARE(table_cell(p.get(), "husbanken", QStringLiteral("Start loans (NOK bn)"), QStringLiteral("Year")), QStringLiteral("2025"));
        QCOMPARE(table_cell(p.get(), "husbanken", QStringLiteral("Dwellings financed"), QStringLiteral("%Y/Y")), QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "husbanken", QStringLiteral("Allowance households"), QStringLiteral("Year")), QStringLiteral("—"));
    }

    void latest_request_names_each_key_once()
    {
        auto p = housing_handed<NkrdPanel>(fx_);
        const QStringList keys = p->latest_keys();
        QCOMPARE(keys.size(), 35);
        // The set drops repeats, so an equal size proves that no key is asked for twice.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 35);
        // The spread is worked out in the panel from two series, so its row key must not be sent
        // to the server as if it were one.
        QVERIFY(!keys.contains(QStringLiteral("computed:spread")));
        QCOMPARE(p->board_keys().size(), 8);
    }

    void loads_with_pair_presets_from_the_stand_in()
    {
        auto p = fx_.open<NkrdPanel>(QString(), {.args = {}, .size = {1500, 900}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
        QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("8/8 board series with history")), qPrintable(p->status_label()->text()));
        // This cell needs both mortgage rates in the newest month and also twelve months before
        // it, so it shows that the two histories overlap for at least that long.
        QVERIFY(table_cell(p.get(), "board", SPREAD, QStringLiteral("Δ12m")) != QStringLiteral("—"));
        QVERIFY(table_cell(p.get(), "board", SHARE, QStringLiteral("Latest")) != QStringLiteral("—"));
        QVERIFY(table_cell(p.get(), "migration", QStringLiteral("Trondheim"), QStringLiteral("4Q net")) != QStringLiteral("—"));
        auto* chart = find_named<MultiLineChart>(p.get(), "chart");
        auto* combo = find_named<QComboBox>(p.get(), "overlay_combo");
        for (const int choice : {2, 4, 6}) {
            combo->setCurrentIndex(choice);
            // The combo's index is also the index into the recipe's overlays. The expected count
            // is read from the recipe, so a preset may gain or lose a series without a change
            // here, but reordering the presets changes which ones are tested.
            QTRY_VERIFY_WITH_TIMEOUT(p->settled() && chart->series_count() == p->recipe().overlays[choice].series.size(), 15000);
            QCOMPARE(note(p.get()), p->recipe().overlays[choice].note);
        }
    }

    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("piece");
        const QString series = QStringLiteral("/v1/macro/series/NO.MORT.OUT/observations");
        add_fault_rows("series", {.wrong_types = "NO.MORT.OUT: unexpected answer", .lead = "NO.MORT.OUT: ", .path = series}, series);
        // A failure of the shared latest request is reported under "latest", not under a series
        // key.
        QTest::newRow("latest 500") << "/v1/macro/latest" << "500" << "latest: 500: injected fault";
    }

    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, piece);
        // The fault has to be set before the panel opens, since opening it starts the first load.
        QVERIFY(fx_.fault(path, kind));
        auto p = fx_.open<NkrdPanel>(QString(), {});
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
        QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
        QVERIFY(error_tone(*p));
        // Households depends on neither faulted path: its history is a separate request, and the
        // latest answer does not fill board rows. One failed request must therefore leave this row
        // complete.
        QVERIFY(table_cell(p.get(), "board", QStringLiteral("Households"), QStringLiteral("Δ12m")) != QStringLiteral("—"));
        QVERIFY(find_named<QComboBox>(p.get(), "overlay_combo")->isEnabled());

        QVERIFY(fx_.clear_faults());
        QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
        // settled() was already true after the failed load, so the wait also asks for an empty
        // error list, which only a successful reload brings.
        QTRY_VERIFY_WITH_TIMEOUT(p->settled() && p->errors().isEmpty(), 30000);
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    }

private:
    // Started once in initTestCase and shared by all slots. The panels are locals of the slots, so
    // each is destroyed before the fixture it was opened from.
    PanelFixture fx_;
};

QTEST_MAIN(TestNkrdPanel)
#include "test_nkrd_panel.moc"
