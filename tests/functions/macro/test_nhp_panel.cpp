// NHP on answers handed to it (the stale mark and count, the rows that keep their history when
// the latest answer fails, the best and worst zones with their ties, the long-context dates,
// the changes over a zero previous value), then against the stand-in: every zone with its
// history, the rails filled, the drill-down, a reload that keeps the board until its first
// answer, and the fault switch on its paths.
#include <QtTest>

#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include "core/palette.h"
#include "functions/macro/nhp_panel.h"
#include "housing_handed.h"
#include "support/client/detached_panel.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"

using namespace functions::macro;

namespace {

// This is the third quarter of 2026. Histories built on it therefore end one quarter after the
// April dates in the latest rows, which shows which of the two a label came from.
const QDate LAST(2026, 7, 1);

using ZoneMoves = QList<std::pair<QString, double>>;

// Reads the tone from the label's dynamic property, so a plain status and a failed one can be told
// apart without looking at colours.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// Five quarters ending at LAST that move `yy` percent over the year.
Json moved(double yy) { return history(LAST, 3, {100, 100, 100, 100, 100 + yy}); }

}  // namespace

// The handed cases call the arrival and failure callbacks directly, in a chosen order, and compare
// exact texts. The loading cases wait for settled() and mostly check that cells are filled, since
// the served figures are not fixed here.
class TestNhpPanel : public QObject {
    Q_OBJECT
private slots:
    // If this fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // Called before each test function and each data row, so a case that stops halfway cannot
    // leave its fault behind.
    void init() { QVERIFY(fx_.clear_faults()); }

    void stale_rows_and_status()
    {
        auto p = housing_handed<NhpPanel>(fx_);
        // The dates cover three forms: an ISO date, a ready quarter label and null. The office
        // rent row is there for its stale flag alone.
        p->_latest_arrived_cb(Json::array({latest_row("NO.HP.IDX", 200, 190, "2026-04-01", true),
                                           latest_row("NO.HP.OSLO", 300, 290, "2026-04-01"),
                                           latest_row("NO.HP.BERGEN", 250, 240, "2026K2"),
                                           latest_row("NO.HP.TRONDHEIM", 250, 240, nullptr),
                                           // Not on the board, still counted.
                                           latest_row("NO.RENT.OFFICE", 4300, 4200, "2025-01-01", true, "A")}));
        // Latest rows do not count towards the histories, so the first number stays at 0 although
        // three zones already show values.
        QCOMPARE(p->status_label()->text(), QStringLiteral("0/12 zones with history · 2 stale"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("Qtr")), QStringLiteral("2026K2 ⚠"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("Index")), QStringLiteral("200.00"));
        // The previous value of 190 is a quarter old, so it is not used as a year-earlier figure.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("%Y/Y")), QStringLiteral("—"));
        // A date that is already a quarter label comes through unchanged.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Bergen"), QStringLiteral("Qtr")), QStringLiteral("2026K2"));
        // A row with a value but a null date gets a dash for its quarter.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Trondheim"), QStringLiteral("Qtr")), QStringLiteral("—"));

        // The history's last point then gives the value and the label, the mark kept.
        p->_levels_arrived(QStringLiteral("NO.HP.IDX"), history(LAST, 3, {100, 101, 102, 103, 110}));
        // The quarter moves on to the history's last point, while the stale mark still comes from
        // the latest answer.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("Qtr")), QStringLiteral("2026K3 ⚠"));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("%Y/Y")), QStringLiteral("+10.00%"));
        // The quarter change is 110 over 103, or 1.0680. The year change above is 110 over 100.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Norway"), QStringLiteral("%Q/Q")), QStringLiteral("+6.80%"));
        QCOMPARE(p->status_label()->text(), QStringLiteral("1/12 zones with history · 2 stale"));
        // Stale rows are counted in the text but are not an error, so the tone stays normal.
        QVERIFY(!error_tone(*p));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("as of"))->first, QStringLiteral("2026K3 ⚠"));
    }

    void latest_failed_keeps_the_histories()
    {
        auto p = housing_handed<NhpPanel>(fx_);
        // Oslo is a zone on the board, while the detached series belongs to the types table. That
        // is why the status below counts one history and not two.
        p->_levels_arrived(QStringLiteral("NO.HP.OSLO"), moved(4));
        p->_levels_arrived(QStringLiteral("NO.HP.IDX.DET"), moved(2));
        p->_part_failed(QStringLiteral("latest"), QStringLiteral("500: injected fault"));
        // The same failure is reported twice on purpose. The status must name it once, so a
        // repeated report replaces the earlier one and does not add to it.
        p->_part_failed(QStringLiteral("latest"), QStringLiteral("500: injected fault"));
        QCOMPARE(p->status_label()->text(), QStringLiteral("1/12 zones with history · latest: 500: injected fault"));
        QVERIFY(error_tone(*p));
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Oslo + Bærum"), QStringLiteral("%Y/Y")), QStringLiteral("+4.00%"));
        // The index is the history's last point, 100 + 2, so this table does not depend on the
        // latest answer.
        QCOMPARE(table_cell(p.get(), "types", QStringLiteral("Detached"), QStringLiteral("Index")), QStringLiteral("102.00"));
        // Rents and the EU-comparable row have nothing to show here, because neither a latest row
        // nor a history was handed in for them.
        QCOMPARE(table_cell(p.get(), "rents", QStringLiteral("Oslo + Bærum"), QStringLiteral("NOK/mo")), QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "context", QStringLiteral("EU-comparable HPI"), QStringLiteral("As of")), QStringLiteral("—"));

        // A history handed again with other values is drawn again, on the board and on the rail.
        p->_levels_arrived(QStringLiteral("NO.HP.OSLO"), moved(6));
        p->_levels_arrived(QStringLiteral("NO.HP.IDX.DET"), moved(3));
        // The second history ends at 106. A cell still at +4.00% would mean that the first answer
        // had been kept.
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Oslo + Bærum"), QStringLiteral("%Y/Y")), QStringLiteral("+6.00%"));
        QCOMPARE(table_cell(p.get(), "types", QStringLiteral("Detached"), QStringLiteral("Index")), QStringLiteral("103.00"));
    }

    void best_and_worst_zone_data()
    {
        QTest::addColumn<ZoneMoves>("moves");
        QTest::addColumn<QString>("best");
        QTest::addColumn<QString>("worst");
        // Bergen is handed in before Oslo with the same +10, yet Oslo wins. The tie therefore
        // follows the board's order and not the order of arrival. The national +50 is left out.
        QTest::newRow("a tie goes to the zone listed first")
            << ZoneMoves{{"NO.HP.IDX", 50}, {"NO.HP.BERGEN", 10}, {"NO.HP.OSLO", 10}, {"NO.HP.NORDNORGE", -5}}
            << "Oslo + Bærum +10.00%" << "Nord-Norge -5.00%";
        // With a single zone in the running, it is both the best and the worst.
        QTest::newRow("the national row never competes") << ZoneMoves{{"NO.HP.IDX", 50}, {"NO.HP.INNLANDET", 1}}
                                                         << "Innlandet +1.00%" << "Innlandet +1.00%";
        // The national row has a move, but it is not a candidate, so both figures fall back to a
        // dash.
        QTest::newRow("no zone has a move") << ZoneMoves{{"NO.HP.IDX", 50}} << "—" << "—";
    }

    void best_and_worst_zone()
    {
        QFETCH(ZoneMoves, moves);
        auto p = housing_handed<NhpPanel>(fx_);
        // The histories arrive one at a time, so the ribbon has to be right after the last one
        // whatever came before it.
        for (const auto& [key, yy] : moves) p->_levels_arrived(key, moved(yy));
        QFETCH(QString, best);
        QFETCH(QString, worst);
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("best zone y/y"))->first, best);
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("worst zone y/y"))->first, worst);
        // The colour is checked only when there is a best zone. In both of those rows its move is
        // positive, so green is the expected colour.
        if (best != QStringLiteral("—"))
            QCOMPARE(ribbon_value(p.get(), QStringLiteral("best zone y/y"))->second, UP_GREEN);
    }

    void rails_from_the_latest_rows()
    {
        auto p = housing_handed<NhpPanel>(fx_);
        // The rows differ in what they lack: a null value, a previous value of zero, a missing
        // previous value, or a history that never came. Each checks that the gap leads to a dash
        // and not to a made-up number.
        p->_latest_arrived_cb(Json::array({latest_row("NO.HP.BIS", 190.5, 189, "2026-04-01", false, "Q"),
                                           latest_row("NO.DWELLINGS", 2700000, 2680000, "2025-01-01", false, "A"),
                                           latest_row("NO.RENT.COMM", std::nullopt, 2300, "2025-01-01", false, "A"),
                                           latest_row("NO.RENT", 13500, 0, "2025-01-01", false, "A"),
                                           latest_row("NO.RENT.OSLO", 18500, 18000, "2025-01-01", false, "A"),
                                           latest_row("NO.HP.IDX.SA", 200, std::nullopt, "2026-04-01"),
                                           latest_row("NO.SQM.OSLO.FLAT", 98000, 96000, "2026-04-01"),
                                           latest_row("NO.TRF.AVGPRICE", 4800, 4700, "2026-04-01"),
                                           latest_row("NO.HP.IDX.FLAT", 155, 150, "2026-04-01")}));
        QCOMPARE(table_cell(p.get(), "context", QStringLiteral("BIS nominal (2010=100)"), QStringLiteral("As of")), QStringLiteral("2026K2"));
        QCOMPARE(table_cell(p.get(), "context", QStringLiteral("Dwelling stock"), QStringLiteral("Latest")), QStringLiteral("2,700,000"));
        // An annual row is labelled with the year alone, where the quarterly row above gets
        // 2026K2.
        QCOMPARE(table_cell(p.get(), "context", QStringLiteral("Dwelling stock"), QStringLiteral("As of")), QStringLiteral("2025"));
        QCOMPARE(table_cell(p.get(), "context", QStringLiteral("Commercial rents"), QStringLiteral("Latest")), QStringLiteral("—"));
        // The row does have a date, but its value is null, so the date is held back too and does
        // not stand beside an empty figure.
        QCOMPARE(table_cell(p.get(), "context", QStringLiteral("Commercial rents"), QStringLiteral("As of")), QStringLiteral("—"));
        QCOMPARE(table_cell(p.get(), "context", QStringLiteral("BIS real %y/y"), QStringLiteral("As of")), QStringLiteral("—"));
        // The previous rent is 0, and a change over zero has no meaning, so the cell is a dash.
        QCOMPARE(table_cell(p.get(), "rents", QStringLiteral("Norway"), QStringLiteral("%Y/Y")), QStringLiteral("—"));
        // The rent rows are annual, so the previous value is the year before: 18500 over 18000 is
        // +2.78%.
        QCOMPARE(table_cell(p.get(), "rents", QStringLiteral("Oslo + Bærum"), QStringLiteral("%Y/Y")), QStringLiteral("+2.78%"));
        QCOMPARE(table_cell(p.get(), "activity", QStringLiteral("Avg/transfer (mix!)"), QStringLiteral("Latest")), QStringLiteral("4,800 kNOK"));
        // The previous value of 4700 would give +2.13%, but without a history it is not passed off
        // as a year change.
        QCOMPARE(table_cell(p.get(), "activity", QStringLiteral("Avg/transfer (mix!)"), QStringLiteral("%Y/Y")), QStringLiteral("—"));
        // A type without history shows its latest value and no move.
        QCOMPARE(table_cell(p.get(), "types", QStringLiteral("Flats"), QStringLiteral("Index")), QStringLiteral("155.00"));
        QCOMPARE(table_cell(p.get(), "types", QStringLiteral("Flats"), QStringLiteral("%Y/Y")), QStringLiteral("—"));
        // The adjusted index has a value but no previous one, so there is nothing to measure the
        // quarter step from.
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("%q/q SA"))->first, QStringLiteral("—"));
        QCOMPARE(ribbon_value(p.get(), QStringLiteral("Oslo flats"))->first, QStringLiteral("98,000 NOK/m²"));

        // The history holds index levels, and this row shows their year change: 97 over 100 is
        // -3.00%. Its date comes from the same last point.
        p->_levels_arrived(QStringLiteral("NO.HP.BIS.REAL"), moved(-3));
        QCOMPARE(table_cell(p.get(), "context", QStringLiteral("BIS real %y/y"), QStringLiteral("Latest")), QStringLiteral("-3.00%"));
        QCOMPARE(table_cell(p.get(), "context", QStringLiteral("BIS real %y/y"), QStringLiteral("As of")), QStringLiteral("2026K3"));
    }

    void loads_from_the_stand_in()
    {
        auto p = fx_.open<NhpPanel>(QString(), {.args = {}, .size = {1500, 900}});
        QVERIFY(p);
        QVERIFY(fx_.wait_painted(*p, [&] { return p->settled(); }, 30000));
        // The text is copied once, so the checks and their failure messages speak of the same
        // status.
        const QString status = p->status_label()->text();
        QVERIFY2(!error_tone(*p), qPrintable(status));
        // The stand-in's office-rent survey is overdue.
        QVERIFY2(QRegularExpression(QStringLiteral("^12/12 zones with history · [1-9]\\d* stale$")).match(status).hasMatch(), qPrintable(status));
        const auto* board = find_named<BoardModel>(p.get(), "board");
        // The status counts twelve zones, so three of the fifteen rows are not zones. Row 1, used
        // below, is one of the bands.
        QCOMPARE(board->rowCount(), 15);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}K[1-4]$")).match(table_cell(p.get(), "board", QStringLiteral("Oslo + Bærum"), QStringLiteral("Qtr"))).hasMatch());
        // This column needs a point ten years back, so a filled cell shows that long histories
        // were loaded and not just recent quarters.
        QVERIFY(table_cell(p.get(), "board", QStringLiteral("Nord-Norge"), QStringLiteral("%10Y")) != QStringLiteral("—"));
        QVERIFY(table_cell(p.get(), "rents", QStringLiteral("Bergen"), QStringLiteral("NOK/mo")) != QStringLiteral("—"));
        QVERIFY(table_cell(p.get(), "sqm", QStringLiteral("Oslo (flats)"), QStringLiteral("Sales")) != QStringLiteral("—"));
        QVERIFY(table_cell(p.get(), "context", QStringLiteral("Office rents"), QStringLiteral("As of")) != QStringLiteral("—"));
        QVERIFY(ribbon_value(p.get(), QStringLiteral("rent CPI y/y"))->first.endsWith(QLatin1Char('%')));

        // A double-click on a zone opens its series in the workbench; a band does nothing.
        QSignalSpy commands(p.get(), &Panel::command_requested);
        // The signal is emitted on the view itself, which tests the connection without depending
        // on where a row is painted.
        auto* view = find_named<QTableView>(p.get(), "board_view");
        emit view->doubleClicked(board->index(0, 0));
        emit view->doubleClicked(board->index(1, 0));
        // One command from two double-clicks proves that the band row sent nothing.
        QCOMPARE(commands.size(), 1);
        // The first argument of the first signal is the full command line, with the zone's own
        // series key after the command name.
        QCOMPARE(commands.front().front().toString(), QStringLiteral("ECWB NO.HP.IDX"));
        QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("nhp")));

        // A reload keeps what the board shows until its first new answer.
        const QString oslo = table_cell(p.get(), "board", QStringLiteral("Oslo + Bærum"), QStringLiteral("%Y/Y"));
        // The path is the common start of the latest and series requests, so the reload gets no
        // answer while the checks run.
        QVERIFY(fx_.fault(QStringLiteral("/v1/macro/"), QStringLiteral("stall")));
        QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
        QCOMPARE(p->status_label()->text(), QStringLiteral("loading…"));
        // The wait lets the event loop run, so a board that was cleared a moment after the click
        // would be caught by the next check.
        QTest::qWait(200);
        QCOMPARE(table_cell(p.get(), "board", QStringLiteral("Oslo + Bærum"), QStringLiteral("%Y/Y")), oslo);
        QCOMPARE(p->status_label()->text(), QStringLiteral("loading…"));
        QVERIFY(fx_.clear_faults());
    }

    void server_faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("piece");
        const QString series = QStringLiteral("/v1/macro/series/NO.HP.OSLO/observations");
        // The helper adds its fault kinds for one zone's history, and the lead is the key expected
        // at the start of the error text.
        add_fault_rows("series", {.wrong_types = "NO.HP.OSLO: unexpected answer", .lead = "NO.HP.OSLO: ", .path = series}, series);
        QTest::newRow("latest 500") << "/v1/macro/latest" << "500" << "latest: 500: injected fault";
        // A reply that arrives but has the wrong types must be reported as well, under the name of
        // the part it belongs to.
        QTest::newRow("latest wrong types") << "/v1/macro/latest" << "wrong_types" << "latest: unexpected answer";
        // This series is not a zone on the board, so the row checks that a failed side figure
        // reaches the status too.
        QTest::newRow("rent CPI 500") << "/v1/macro/series/NO.RENT.CPI/" << "500" << "NO.RENT.CPI: 500: injected fault";
    }

    void server_faults()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, piece);
        // The fault has to be set before the panel opens, since opening it sends the first
        // requests.
        QVERIFY(fx_.fault(path, kind));
        auto p = fx_.open<NhpPanel>(QString(), {});
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
        QVERIFY2(p->status_label()->text().contains(piece), qPrintable(p->status_label()->text()));
        QVERIFY(error_tone(*p));
        // Bergen's history is not the one that fails in these rows, so its year change must still
        // be there.
        QVERIFY(table_cell(p.get(), "board", QStringLiteral("Bergen"), QStringLiteral("%Y/Y")) != QStringLiteral("—"));
        // The button has to stay usable after a failure, because the recovery below goes through
        // it.
        QVERIFY(find_named<QPushButton>(p.get(), "reload_button")->isEnabled());

        QVERIFY(fx_.clear_faults());
        QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
        // The failed load had already settled, so the wait also needs the error list to be empty
        // before the status is read.
        QTRY_VERIFY_WITH_TIMEOUT(p->settled() && p->errors().isEmpty(), 30000);
        QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
        // The full count shows that the reload also brought back the history that had failed.
        QVERIFY(p->status_label()->text().startsWith(QStringLiteral("12/12 zones with history")));
    }

private:
    // Faults are stored on this shared fixture and outlast a single case. It also outlives the
    // panels, which are local to each test.
    PanelFixture fx_;
};

// The include after this brings in the moc output, which a Q_OBJECT class defined in a source file
// needs in order to link.
QTEST_MAIN(TestNhpPanel)
#include "test_nhp_panel.moc"
