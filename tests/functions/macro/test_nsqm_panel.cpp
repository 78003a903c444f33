// NSQM: quarterly and annual rows under one set of calendar moves (an annual row has no
// three-month move), the sales beside their rows, the premium drift from the two flat indices
// at common quarters, the value format's switch at 1000, the fixed anchors beside the live
// used level, the samlet change over the previous print, the presets that ask for their
// history only when chosen, then against the stand-in: every row and preset, and the faults.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>

#include "functions/macro/nsqm_panel.h"
#include "housing_handed.h"
#include "support/client/detached_panel.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString note(const QWidget* p) { return find_named<ElidedLabel>(p, "chartNote")->text(); }

// Rows are looked up by their shown name, so this has to match the board's text exactly.
const QString PREMIUM = QStringLiteral("Premium drift (new/used)");

}  // namespace

// Most of the arithmetic is checked on handed panels, where latest rows and histories with known
// numbers go straight into the arrival callbacks. Opened panels then cover the requests, the
// presets and the recovery from faults. A handed panel is checked right after each callback,
// without waiting.
class TestNsqmPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }

    // Below 1000 a value keeps two decimals. From 1000 on it is grouped and loses them, so 92000.4
    // becomes 92,000.
    void value_format_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("below 1000") << 999.5 << "999.50";
        QTest::newRow("1000") << 1000.0 << "1,000";
        QTest::newRow("a level") << 92000.4 << "92,000";
        QTest::newRow("an index") << 104.372 << "104.37";
        // As a signed number -1500 is below 1000, yet it takes the grouped form, so the switch
        // goes by magnitude.
        QTest::newRow("negative thousands") << -1500.0 << "-1,500";
    }

    void value_format()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(housing_fmt_value(value), text);
    }

    void annual_rows_sales_and_rails()
    {
        auto p = housing_handed<NsqmPanel>(fx_);
        // Each latest row gives a value and the one before it. The two differ from the history on
        // purpose: 36000 over 35000 would be +2.86%, so a yearly change of +5.88% can only come
        // from the history.
        p->_latest_arrived_cb(Json::array({latest_row("NO.SQM.NEWDET", 36000, 35000, "2025-01-01", false, "A"),
                                           latest_row("NO.SQM.NEWDET.SALES", 2800, 3000, "2024-01-01", false, "A"),
                                           latest_row("NO.SQM.STAVANGER.FLAT", 48250, 48000, "2026-07-01", false),
                                           latest_row("NO.SQM.SALES", 21000, 20000, "2026-07-01", true),
                                           latest_row("NO.HP.EU", 160, 158, "2026-07-01", false),
                                           latest_row("NO.HP.NEW", 140, std::nullopt, "2026-07-01", false)}));
        // Three annual prints: 33000 in 2023, 34000 in 2024 and 36000 in 2025.
        p->_levels_arrived(QStringLiteral("NO.SQM.NEWDET"), history(QDate(2025, 1, 1), 12, {33000, 34000, 36000}));
        // An annual series has no print three months before its newest. The cell stays a dash and
        // doesn't fall back on the previous print.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("Δkv")), QStringLiteral("—"));
        // 36000 / 34000 - 1 = 5.88%.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("Δår")), QStringLiteral("+5.88%"));
        // Three years before 2025 is 2022, and the history starts in 2023.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("%3Y")), QStringLiteral("—"));
        // An annual row shows the bare year, where a quarterly one shows a quarter such as 2026K3.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("Per")), QStringLiteral("2025"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("Value")), QStringLiteral("36,000"));
        // The sales count whatever its period.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("Salg")), QStringLiteral("2,800"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway — detached"), QStringLiteral("Salg")), QStringLiteral("—"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("new detached"))->first, QStringLiteral("36,000 NOK/m²"));
        // A stale sales row counts although no row shows its mark.
        QVERIFY2(p->status_label()->text().contains(QStringLiteral("1 stale")), qPrintable(p->status_label()->text()));

        // No row was handed for this anchor: its figure is fixed in the panel. The live anchor
        // below takes its figure and its quarter from the latest row of the Stavanger flats.
        QCOMPARE(table_cell(p.get(), "anchors", QStringLiteral("Norway new flats, median"), QStringLiteral("NOK/m²")), QStringLiteral("≈ 92,000"));
        QCOMPARE(table_cell(p.get(), "anchors", QStringLiteral("Stavanger/Sandnes new"), QStringLiteral("Vintage")), QStringLiteral("2025 · PDF"));
        QCOMPARE(table_cell(p.get(), "anchors", QStringLiteral("Stavanger used flats (live)"), QStringLiteral("NOK/m²")), QStringLiteral("48,250"));
        // July opens the third quarter, so 2026-07-01 reads 2026K3.
        QCOMPARE(table_cell(p.get(), "anchors", QStringLiteral("Stavanger used flats (live)"), QStringLiteral("Vintage")), QStringLiteral("2026K3"));
        // The change is taken over the previous print in the latest row: 160 / 158 - 1 = 1.27%. No
        // history is needed.
        QCOMPARE(table_cell(p.get(), "samlet", QStringLiteral("EU-def total (2015=100)"), QStringLiteral("%Δkv")), QStringLiteral("+1.27%"));
        // This row was handed without a previous print, so there is nothing to compare 140 with.
        QCOMPARE(table_cell(p.get(), "samlet", QStringLiteral("SSB new, all types"), QStringLiteral("%Δkv")), QStringLiteral("—"));
        // No latest row was handed for this series, so even its date is a dash.
        QCOMPARE(table_cell(p.get(), "samlet", QStringLiteral("SSB used, all types"), QStringLiteral("As of")), QStringLiteral("—"));

        // Without latest rows the latest-only cells go and the history-derived ones stay.
        p->_latest_arrived_cb(Json::array());
        // An empty answer replaces the earlier rows and isn't merged into them, so the sales
        // handed above are gone.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("Salg")), QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("Δår")), QStringLiteral("+5.88%"));
        // The fixed anchor outlives the empty answer, while the live one on the next line falls
        // back to a dash.
        QCOMPARE(table_cell(p.get(), "anchors", QStringLiteral("Norway new flats, median"), QStringLiteral("NOK/m²")), QStringLiteral("≈ 92,000"));
        QCOMPARE(table_cell(p.get(), "anchors", QStringLiteral("Stavanger used flats (live)"), QStringLiteral("NOK/m²")), QStringLiteral("—"));
    }

    // The drift is the new-flat index divided by the used-flat index, times 100, at quarters where
    // both have a value and the divisor isn't zero. The histories are handed one at a time to show
    // that one alone gives neither a row nor a line.
    void premium_drift_at_common_quarters()
    {
        auto p = housing_handed<NsqmPanel>(fx_);
        find_named<QComboBox>(p.get(), "overlay_combo")->setCurrentIndex(1);
        const QString loading = p->recipe().overlays[1].note + QStringLiteral(" · loading…");
        QCOMPARE(note(p.get()), loading);
        // The row is missing altogether, which is different from a row that shows a dash.
        QCOMPARE(table_cell(p.get(), "board", PREMIUM, QStringLiteral("Value")), QStringLiteral("<none>"));
        // New flats end a quarter before used flats; used flats read 0 in 2025K4.
        p->_levels_arrived(QStringLiteral("NO.HP.NEW.FLAT"), history(QDate(2026, 4, 1), 3, {110, 120, 130, 140, 150}));
        // With only the new flats stored there is still nothing to divide by, so the note goes on
        // waiting.
        QCOMPARE(note(p.get()), loading);
        // The used flats run from 2025K2 to 2026K3 and the new flats from 2025K2 to 2026K2. The
        // ratios are 110, 120, none for 2025K4, 140 and 150.
        p->_levels_arrived(QStringLiteral("NO.HP.IDX.FLAT"), history(QDate(2026, 7, 1), 3, {100, 100, 0, 100, 100, 100}));
        QCOMPARE(table_cell(p.get(), "board", PREMIUM, QStringLiteral("Value")), QStringLiteral("150.00"));
        // The row is dated by the last common quarter and not by the used flats' newer 2026K3.
        QCOMPARE(table_cell(p.get(), "board", PREMIUM, QStringLiteral("Per")), QStringLiteral("2026K2"));
        // 150 / 140 - 1 = 7.14%, from 2026K1 to 2026K2.
        QCOMPARE(table_cell(p.get(), "board", PREMIUM, QStringLiteral("Δkv")), QStringLiteral("+7.14%"));
        // 150 / 110 - 1 = 36.36%, against 2025K2. The quarter left out in between doesn't shift
        // the comparison, because the moves go by date and not by position.
        QCOMPARE(table_cell(p.get(), "board", PREMIUM, QStringLiteral("Δår")), QStringLiteral("+36.36%"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("premium drift"))->first, QStringLiteral("150.00"));
        const auto* board = find_named<BoardModel>(p.get(), "board");
        // A computed row has no stored series to open, so its command is empty. The row is found
        // by its place from the end, so a row added below it would move this check to another one.
        QCOMPARE(board->command_at(board->rowCount() - 3), QString());
        QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 1);
        QCOMPARE(note(p.get()), p->recipe().overlays[1].note);
        // The only common quarter has a zero divisor. The result is an empty series, not an
        // infinite point.
        QCOMPARE(housing_ratio_series({{QDate(2025, 10, 1), 5}}, {{QDate(2025, 10, 1), 0}}).size(), size_t(0));
    }

    // The latest request covers more keys than the sixteen whose histories the board counts, since
    // sales and side tables need latest values too. The computed row's key is made up by the panel
    // and must not be sent to the server.
    void latest_request_and_history_count()
    {
        auto p = housing_handed<NsqmPanel>(fx_);
        QCOMPARE(p->latest_keys().size(), 29);
        QCOMPARE(p->board_keys().size(), 16);
        QVERIFY(!p->latest_keys().contains(QStringLiteral("computed:premium")));
    }

    void loads_and_asks_for_preset_histories_on_choice()
    {
        auto p = fx_.open<NsqmPanel>(QString(), {.args = {}, .size = {1500, 900}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
        QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("16/16 board series with history")), qPrintable(p->status_label()->text()));
        QVERIFY(table_cell(p.get(), "board", PREMIUM, QStringLiteral("Δår")).endsWith(QLatin1Char('%')));
        QVERIFY(table_cell(p.get(), "board", QStringLiteral("Oslo — flats"), QStringLiteral("Salg")) != QStringLiteral("—"));
        auto* chart = find_named<MultiLineChart>(p.get(), "chart");
        auto* combo = find_named<QComboBox>(p.get(), "overlay_combo");
        // Preset 1, the premium drift, is covered by the handed histories above.
        for (const int choice : {2, 4, 5}) {
            combo->setCurrentIndex(choice);
            // The line count is part of the wait because these presets ask for their histories
            // only now, and the lines can't be drawn before the answers are in.
            QTRY_VERIFY_WITH_TIMEOUT(p->settled() && chart->series_count() == p->recipe().overlays[choice].series.size(), 15000);
            // An exact match also shows that the loading suffix is gone.
            QCOMPARE(note(p.get()), p->recipe().overlays[choice].note);
        }
    }

    // The faulted history is one leg of the premium drift. The Bergen row doesn't need it and
    // serves as the witness that the rest still loads.
    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("piece");
        const QString series = QStringLiteral("/v1/macro/series/NO.HP.IDX.FLAT/observations");
        add_fault_rows("series", {.wrong_types = "NO.HP.IDX.FLAT: unexpected answer", .lead = "NO.HP.IDX.FLAT: ", .path = series}, series);
        QTest::newRow("latest 500") << "/v1/macro/latest" << "500" << "latest: 500: injected fault";
    }

    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, piece);
        QVERIFY(fx_.fault(path, kind));
        auto p = fx_.open<NsqmPanel>(QString(), {});
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
        QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
        QVERIFY(error_tone(*p));
        // The quarterly move comes from the history, so it's there even when the latest request is
        // the one that fails.
        QVERIFY(table_cell(p.get(), "board", QStringLiteral("Bergen — flats"), QStringLiteral("Δkv")) != QStringLiteral("—"));
        QVERIFY(find_named<QComboBox>(p.get(), "overlay_combo")->isEnabled());

        QVERIFY(fx_.clear_faults());
        QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
        // An empty error list is needed as well, since the panel counted as settled before the
        // reload too.
        QTRY_VERIFY_WITH_TIMEOUT(p->settled() && p->errors().isEmpty(), 30000);
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    }

private:
    PanelFixture fx_;
};

QTEST_MAIN(TestNsqmPanel)
#include "test_nsqm_panel.moc"
