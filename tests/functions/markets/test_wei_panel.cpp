// WEI against the real stand-in: the closes statistics, the region bands, movers, last-close
// lags and ribbon from served shapes, the board as loaded, the column modes (no request),
// drill-downs, the export of every column, the stand-in's faults on each part and the timer.
#include <QtTest>

#include <QButtonGroup>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/markets/wei_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/panel_frame.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// The mode whose button is down.
QString shown_mode(const WeiPanel& wei)
{
    // checkedButton() is null when no button is down. That becomes an empty string, which fails a
    // comparison instead of crashing.
    const QAbstractButton* down = find_named<QButtonGroup>(wei, "mode_group")->checkedButton();
    return down ? down->text() : QString();
}

bool error_coloured(QLabel* label)
{
    // Style sheet colours reach the palette only when the widget is polished, so without this a
    // label not yet shown could report its default colour.
    label->ensurePolished();
    return label->palette().color(label->foregroundRole()) == QColor(DOWN_RED);
}

IndexReturns returns_of(const char* json) { return read_index_returns(Json::parse(json)); }

int column_of(BoardModel* model, const QString& key)
{
    // Tests look columns up by key, so they do not depend on the column order. An unknown key
    // gives -1.
    const ColumnSpecs& specs = model->column_specs();
    for (int c = 0; c < specs.size(); ++c)
        if (specs.at(c).key == key) return c;
    return -1;
}

}  // namespace

// The slots share one server but each opens its own panel, so modes and loaded data do not carry
// over. Faults do, until they are cleared.
class TestWeiPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // Catches a fault left behind when a check in server_faults() failed and returned before its
    // own clearing.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void close_stats_data();
    void close_stats();
    void bands_movers_and_lags();
    void ribbon_of_a_failed_board();
    void loads_the_board();
    void modes_hide_columns_without_a_request();
    void drills_and_exports_every_column();
    void server_faults_data();
    void server_faults();
    void timer_stops_when_detached();

private:
    std::unique_ptr<WeiPanel> open_loaded();

    PanelFixture fx_;
};

void TestWeiPanel::close_stats_data()
{
    QTest::addColumn<QList<double>>("closes");
    QTest::addColumn<double>("last");  // NaN: none
    QTest::addColumn<QString>("chg");
    QTest::addColumn<QString>("rng");
    QTest::addColumn<bool>("has_vol");
    QTest::addColumn<int>("spark");
    const double none = qQNaN();
    // Eight closes give only seven day-to-day moves, too few for a volatility, while the nine in
    // the next row are enough. The change is 8 - 7 and the last close sits at the top of the
    // range, 100%.
    QTest::newRow("eight closes: no vol") << QList<double>{1, 2, 3, 4, 5, 6, 7, 8} << none << "1.00" << "100.00" << false << 8;
    // The change is 103 - 105 = -2. The range runs from 99 to 105, so 103 lies (103 - 99) / 6 =
    // 66.67% of the way up.
    QTest::newRow("nine closes: vol") << QList<double>{100, 101, 99, 102, 103, 101, 104, 105, 103} << none << "-2.00"
                                      << "66.67" << true << 9;
    // A single close has no earlier one to compare with, and its high equals its low, so the range
    // position would divide by zero. Both stay missing, and no line is drawn from one point.
    QTest::newRow("one close") << QList<double>{5} << 5.0 << "" << "" << false << 0;
    // The position uses the last price and is not capped: (30 - 10) / (20 - 10) = 200%. The change
    // still comes from the closes, 20 - 10.
    QTest::newRow("last above the high") << QList<double>{10, 20} << 30.0 << "10.00" << "200.00" << false << 2;
    // There are enough closes here, but a move measured from or to zero has no usable ratio, so
    // the volatility is dropped. The change and the range need no ratio between closes and remain.
    QTest::newRow("a zero close: no vol") << QList<double>{1, 2, 3, 0, 5, 6, 7, 8, 9} << none << "1.00" << "100.00" << false
                                          << 9;
    QTest::newRow("no closes") << QList<double>{} << 3.0 << "" << "" << false << 0;
}

void TestWeiPanel::close_stats()
{
    QFETCH(QList<double>, closes);
    QFETCH(double, last);
    QFETCH(QString, chg);
    QFETCH(QString, rng);
    QFETCH(bool, has_vol);
    QFETCH(int, spark);
    const std::vector<double> c(closes.begin(), closes.end());
    // NaN stands for "no last price" in the table, because a double column cannot hold an empty
    // optional.
    const WeiCloseStats s = wei_close_stats(c, qIsNaN(last) ? std::nullopt : std::optional<double>(last));
    // A missing value becomes an empty string, so one text column covers both the number and its
    // absence.
    QCOMPARE(s.chg ? QString::number(*s.chg, 'f', 2) : QString(), chg);
    QCOMPARE(s.rng ? QString::number(*s.rng, 'f', 2) : QString(), rng);
    QCOMPARE(s.vol.has_value(), has_vol);
    QCOMPARE(int(s.spark.size()), spark);
    if (!c.empty()) {
        // High and low come from the closes alone. In the row with last at 30 the high stays 20.
        QCOMPARE(*s.hi, *std::max_element(c.begin(), c.end()));
        QCOMPARE(*s.lo, *std::min_element(c.begin(), c.end()));
    }
    // The closes move by 1 to 3% a day, which over a trading year of some 252 days comes to
    // roughly 0.3. A result in percent, or one left per day, would fall outside these bounds.
    if (has_vol) QVERIFY(*s.vol > 0.05 && *s.vol < 1.0);  // a fraction, annualised
}

void TestWeiPanel::bands_movers_and_lags()
{
    // The entries mix numbers with numeric strings, and include a null security id, an empty
    // region, a code with a space and values that are not finite. Each check below rests on one of
    // these.
    const IndexReturns r = returns_of(R"({"asof": "2024-05-10", "indices": [
        {"code": "SPX", "region": "Americas", "last": 5000, "date": "2024-05-10", "security_id": 1,
         "returns": {"1d": 1.5, "ytd": 4}},
        {"code": "DAX", "region": "Europe", "last": "18000", "date": "2024-05-10", "security_id": 2,
         "returns": {"1d": "1.5", "ytd": 2}},
        {"code": "TSX", "region": "Americas", "last": 22000, "date": "2024-05-08", "security_id": null,
         "returns": {"1d": -0.5}},
        {"code": "BAD CODE", "region": "", "last": null, "date": null, "security_id": 9, "returns": {"1d": null}},
        {"code": "NKY", "region": "Asia", "last": "inf", "date": "2024-05-10", "security_id": 4, "returns": {"1d": "1e999"}}
    ]})");
    // One Americas band where the region first occurs, though its entries are not adjacent.
    const BoardEntries board = wei_board_rows(r, nullptr);
    QStringList titles;
    for (const BoardEntry& e : board)
        if (const auto* band = std::get_if<SectionRow>(&e)) titles << band->title + QLatin1Char('|') + band->stat.value_or(QString());
    // Americas averages 1.5 and -0.5 to +0.50% with one of two rising. The empty region is titled
    // with a dash, and a band without a usable 1-day return says "no data".
    QCOMPARE(titles, (QStringList{"AMERICAS|1/2 +0.50%", "EUROPE|1/1 +1.50%", "—|no data", "ASIA|no data"}));
    // Drill only with a security id and a code that reads as a symbol.
    QStringList commands;
    for (const BoardEntry& e : board)
        if (const auto* row = std::get_if<BoardRow>(&e)) commands << row->value(QStringLiteral("command")).toString();
    // The order is that of the bands, so TSX follows SPX although DAX was served between them. TSX
    // has no security id and BAD CODE no valid symbol, so both are blank.
    QCOMPARE(commands, (QStringList{"SPX:INDX GP", "", "DAX:INDX GP", "", "NKY:INDX GP"}));

    // A tie keeps the served order; three movers appear as leaders and, reversed, as laggards.
    auto codes = [](const BoardEntries& rows) {
        QStringList out;
        for (const BoardEntry& e : rows) out << std::get<BoardRow>(e).value(QStringLiteral("code")).toString();
        return out;
    };
    // BAD CODE and NKY have no finite 1-day return and appear in neither list. The laggards are
    // the same order read backwards, so the SPX and DAX tie turns round as well.
    QCOMPARE(codes(wei_movers(r.indices, true)), (QStringList{"SPX", "DAX", "TSX"}));
    QCOMPARE(codes(wei_movers(r.indices, false)), (QStringList{"TSX", "DAX", "SPX"}));
    // The null pointer stands for a currency board that has not landed, which leaves the last
    // cell, number 9, at the dash.
    const StatItems ribbon = wei_ribbon(r, nullptr);
    QCOMPARE(ribbon.at(1).value.toString(), QStringLiteral("3/5 with data"));  // "inf" is no level
    QCOMPARE(ribbon.at(2).value.toString(), QStringLiteral("2 adv / 1 dec / 0"));
    // SPX and DAX tie at 1.5, and the one served first is named.
    QCOMPARE(ribbon.at(7).value.toString(), QStringLiteral("SPX +1.50%"));
    QCOMPARE(ribbon.at(8).value.toString(), QStringLiteral("TSX -0.50%"));
    QCOMPARE(ribbon.at(9).value.toString(), QStringLiteral("—"));

    auto lags = [](const IndexReturns& ret) {
        QStringList out;
        for (const BoardEntry& e : wei_last_close(ret)) {
            const BoardRow& row = std::get<BoardRow>(e);
            out << QStringLiteral("%1 %2 %3").arg(row.value(QStringLiteral("date")).toString(),
                                                  row.value(QStringLiteral("count")).toString(),
                                                  row.value(QStringLiteral("lag")).toString());
        }
        return out;
    };
    // The dates are grouped and counted: SPX, DAX and NKY share the board's own date, and TSX is
    // two days behind it. The minus is the typographic sign U+2212, not a hyphen.
    QCOMPARE(lags(r), (QStringList{"2024-05-10 3 latest", "2024-05-08 1 \u22122d", "— 1 no data"}));
    // A copy is changed, because r is used again for the region summary.
    IndexReturns undated = r;
    undated.asof.clear();
    // Without a board date no lag can be worked out, so dated groups show a dash. The undated one
    // still says "no data".
    QCOMPARE(lags(undated), (QStringList{"2024-05-10 3 —", "2024-05-08 1 —", "— 1 no data"}));

    // The region summary: "—" under Adv for a band without a 1-day return.
    const BoardEntries regions = wei_region_summary(r.indices);
    QCOMPARE(regions.size(), 4);
    QVERIFY(!std::get<BoardRow>(regions.at(3)).value(QStringLiteral("breadth")).isValid());
    QCOMPARE(std::get<BoardRow>(regions.at(0)).value(QStringLiteral("breadth")).toString(), QStringLiteral("1/2"));
}

void TestWeiPanel::ribbon_of_a_failed_board()
{
    QStringList values;
    // A default-constructed board has no indices. The counts must come out as zeros and the
    // averages as dashes, with no division by the number of entries.
    for (const StatItem& item : wei_ribbon(IndexReturns{}, nullptr)) values << item.value.toString();
    QCOMPARE(values, (QStringList{"—", "0/0 with data", "0 adv / 0 dec / 0", "—", "—", "—", "—", "—", "—", "—"}));
}

std::unique_ptr<WeiPanel> TestWeiPanel::open_loaded()
{
    // Failures are passed on as a null pointer, because QVERIFY expands to a bare return and
    // cannot be used in a function that returns a value. Each caller has to check the result.
    auto wei = fx_.open<WeiPanel>(QString(), {.args = {}, .size = {1500, 900}});
    if (!wei) return nullptr;
    // Returns, currencies and closes are separate requests that may land in any order, so the wait
    // asks for a sign of each: board rows, currency rows and the word "sparklines".
    const bool ok = fx_.wait_painted(*wei, [&] {
        return find_named<BoardModel>(*wei, "board_model")->rowCount() > 0 && find_named<BoardModel>(*wei, "currency_model")->rowCount() > 0 &&
               wei->status_label()->text().contains(QLatin1String("sparklines"));
    });
    return ok ? std::move(wei) : nullptr;
}

void TestWeiPanel::loads_the_board()
{
    auto wei = open_loaded();
    QVERIFY(wei);
    QVERIFY(!error_coloured(wei->status_label()));
    // Anchored at both ends, so an error piece anywhere in the status fails it.
    QVERIFY2(wei->status_label()->text().contains(QRegularExpression(QStringLiteral(R"(^\d+/\d+ indices with data · \d+ sparklines \(30d\)$)"))),
             qPrintable(wei->status_label()->text()));
    BoardModel* board = find_named<BoardModel>(*wei, "board_model");
    QVERIFY(board->is_section(0));
    int bands = 0, sparks = 0, vols = 0;
    const int spark = column_of(board, QStringLiteral("spark"));
    const int vol = column_of(board, QStringLiteral("vol"));
    for (int r = 0; r < board->rowCount(); ++r) {
        if (board->is_section(r)) {
            ++bands;
            continue;
        }
        // The cell's list is read through UserRole, and a cell without one counts as empty. Two
        // points are the least that make a line.
        if (as_list(board->index(r, spark).data(Qt::UserRole)).value_or(QVariantList()).size() >= 2) ++sparks;
        // Not every index needs a volatility, since one with few closes has none. The check after
        // the loop asks only that some have it.
        if (board->index(r, vol).data().toString() != QStringLiteral("—")) ++vols;
    }
    QVERIFY(bands >= 2);
    QVERIFY(sparks > 0);
    QVERIFY(vols > 0);
    QCOMPARE(find_named<BoardModel>(*wei, "leaders_model")->rowCount(), WEI_MOVERS);
    QCOMPARE(find_named<BoardModel>(*wei, "laggards_model")->rowCount(), WEI_MOVERS);
    // The summary must have one row for each band on the board, whatever regions the server sends.
    QCOMPARE(find_named<BoardModel>(*wei, "regions_model")->rowCount(), bands);
    QVERIFY(find_named<BoardModel>(*wei, "close_model")->rowCount() >= 1);
    const auto cells = find_named<StatRibbon>(*wei, "statRibbon")->cells();
    QCOMPARE(cells.size(), 10);
    QCOMPARE(cells.at(0).first, QStringLiteral("AS OF"));
    // The currency cell names its source and then a date, of which only the century is fixed here,
    // so the check does not age with the data.
    QVERIFY(cells.at(9).second.startsWith(QLatin1String("ECB 20")));
    QVERIFY(find_named<QLabel>(*wei, "fx_note")->isHidden());
    QVERIFY(fx_.grab_to_artifact(*wei, QStringLiteral("wei_panel")));
}

void TestWeiPanel::modes_hide_columns_without_a_request()
{
    auto wei = open_loaded();
    QVERIFY(wei);
    QTableView* board_view = find_named<QTableView>(*wei, "board_view");
    BoardModel* board = find_named<BoardModel>(*wei, "board_model");
    // Columns are looked up in the model, not the view: a mode only hides them in the view, so
    // their numbers stay the same.
    const int vol = column_of(board, QStringLiteral("vol"));
    const int d1 = column_of(board, QStringLiteral("1d"));
    QCOMPARE(shown_mode(*wei), QStringLiteral("RETURNS"));
    QVERIFY(board_view->isColumnHidden(vol));
    const int generation = wei->generation();
    // The button is found by its text and clicked, which goes through the same signals as a user's
    // click.
    for (QAbstractButton* b : find_named<QButtonGroup>(*wei, "mode_group")->buttons())
        if (b->text() == QLatin1String("VOL")) b->click();
    QCOMPARE(shown_mode(*wei), QStringLiteral("VOL"));
    QVERIFY(!board_view->isColumnHidden(vol));
    QVERIFY(board_view->isColumnHidden(d1));
    QCOMPARE(wei->generation(), generation);       // no request
    int checked = 0;
    // The modes exclude one another, so pressing VOL must also have released RETURNS.
    for (QAbstractButton* b : find_named<QButtonGroup>(*wei, "mode_group")->buttons()) checked += b->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
}

void TestWeiPanel::drills_and_exports_every_column()
{
    auto wei = open_loaded();
    QVERIFY(wei);
    BoardModel* board_model = find_named<BoardModel>(*wei, "board_model");
    // VOL mode hides the return columns, so the header check below shows that the export is built
    // from the whole model and not from what is visible.
    wei->set_mode(QStringLiteral("VOL"));
    const std::optional<QString> csv = wei->export_content();
    QVERIFY(csv);
    // The records end in CR LF, so the text before the first pair is the header line.
    const QString header = csv->section(QStringLiteral("\r\n"), 0, 0);
    QCOMPARE(header, QStringLiteral("Code,Index,CCY,Last,Chg,%1D,%1W,%1M,%YTD,%YTD USD,Vol 30D,Hi 30D,Lo 30D,%Rng,30D,Date"));

    QSignalSpy spy(wei.get(), &Panel::command_requested);
    QTableView* view = find_named<QTableView>(*wei, "board_view");
    // Row 0 is a band, so the search starts below it. It also passes rows without a command, such
    // as an index that has no security id.
    int row = 1;
    while (row < board_model->rowCount() && board_model->command_at(row).isEmpty()) ++row;
    QVERIFY(row < board_model->rowCount());
    emit view->doubleClicked(board_model->index(row, 0));
    QCOMPARE(spy.size(), 1);
    QVERIFY(spy.at(0).at(0).toString().endsWith(QLatin1String(":INDX GP")));
    // A band drills nowhere.
    emit view->doubleClicked(board_model->index(0, 0));
    // Still 1 from the click before: the double-click on the band must not have sent a command.
    QCOMPARE(spy.size(), 1);
}

void TestWeiPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("piece");
    // These rows cover the returns request, which fills the board itself. The closes and fx rows
    // below each fail one part while the board still loads.
    add_fault_rows("returns", {.wrong_types = "returns: malformed index board", .lead = "returns: "},
                   "/v1/indices/returns");
    QTest::newRow("closes 500") << "/v1/indices/board/closes" << "500" << "closes: 500: injected fault";
    QTest::newRow("closes wrong types") << "/v1/indices/board/closes" << "wrong_types" << "closes: malformed closes board";
    QTest::newRow("fx 500") << "/v1/fx/returns" << "500" << "fx: 500: injected fault";
    QTest::newRow("fx wrong types") << "/v1/fx/returns" << "wrong_types" << "fx: malformed currency board";
}

void TestWeiPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, piece);
    ApiClient api(fx_.server().base_url(), fx_.token());
    // A stalled request has to time out well within the 15-second waits below, and the panel's own
    // client keeps this setting from the other tests.
    api.set_timeouts_for_testing(3.0, 2.0);
    WeiPanel wei(api);
    BoardModel* board_model = find_named<BoardModel>(wei, "board_model");
    QLabel* fx_note = find_named<QLabel>(wei, "fx_note");
    wei.resize(1500, 900);
    wei.show();
    wei.set_context(std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(wei.status_label()->text().contains(QLatin1String("sparklines")) &&
                                 find_named<BoardModel>(wei, "currency_model")->rowCount() > 0,
                             15000);
    // The row count of the normal load is the measure for both the partial failures and the
    // recovery below.
    const int rows = board_model->rowCount();

    QVERIFY(fx_.fault(path, kind));
    wei.reload();
    QTRY_VERIFY_WITH_TIMEOUT(wei.status_label()->text().contains(piece), 15000);
    QVERIFY(error_coloured(wei.status_label()));
    // The currency path "/v1/fx/returns" also contains "returns", so it has to be excluded by
    // name.
    if (path.contains(QLatin1String("returns")) && !path.contains(QLatin1String("fx"))) {
        // When the returns fail, the board is emptied instead of keeping the rows of the load
        // before, and the status counts 0/0 to match.
        QCOMPARE(board_model->rowCount(), 0);
        QVERIFY(wei.status_label()->text().startsWith(QLatin1String("0/0 indices with data")));
    } else {
        // The other parts of the load still land: the board fills again once its returns do.
        QTRY_COMPARE_WITH_TIMEOUT(board_model->rowCount(), rows, 15000);
    }
    if (path.contains(QLatin1String("/fx/"))) {
        // The note that loads_the_board() expects hidden has to appear, with a text, when the
        // currencies are missing.
        QVERIFY(!fx_note->isHidden());
        QVERIFY(!fx_note->text().isEmpty());
    }
    // The word "sparklines" stands for closes that have landed, so it must not remain from the
    // earlier load.
    if (path.contains(QLatin1String("closes"))) QVERIFY(!wei.status_label()->text().contains(QLatin1String("sparklines")));

    // The controls stay usable, and the next load after the fault is normal again.
    wei.set_mode(QStringLiteral("ALL"));
    // The mode only changes which columns are shown, so it must work even while a part has failed.
    QCOMPARE(shown_mode(wei), QStringLiteral("ALL"));
    QVERIFY(fx_.clear_faults());
    wei.reload();
    // Every error piece has a colon after its part's name and the normal status has none, so the
    // absence of a colon means that no part failed.
    QTRY_VERIFY_WITH_TIMEOUT(wei.status_label()->text().contains(QLatin1String("sparklines")) &&
                                 !wei.status_label()->text().contains(QLatin1Char(':')),
                             15000);
    QVERIFY(!error_coloured(wei.status_label()));
    QTRY_VERIFY_WITH_TIMEOUT(fx_note->isHidden(), 15000);
    // The recovered board must have as many rows as before the fault, with none lost or doubled.
    QCOMPARE(board_model->rowCount(), rows);
}

void TestWeiPanel::timer_stops_when_detached()
{
    auto wei = fx_.open<WeiPanel>(QString(), {.args = {}, .size = {800, 600}});
    QVERIFY(wei);
    QTimer* timer = find_named<QTimer>(*wei, "timer");
    // Opening the panel has already started the timer. Without this check the one after detach()
    // would also pass for a timer that never ran.
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), WEI_REFRESH_MS);
    // A detached panel must stop refreshing, or it would go on sending requests every
    // WEI_REFRESH_MS.
    wei->detach();
    QVERIFY(!timer->isActive());
}

// As the class is declared in this source file, its moc output is included below, after the full
// definition.
QTEST_MAIN(TestWeiPanel)
#include "test_wei_panel.moc"
