// WT against the real stand-in: the board's sections and rows from served shapes (commodity
// windows joined by code, per-section "Last" forms, drills checked against the grammar), the
// heat tint in the return cells, the section summary, data basis and ribbon, and the
// stand-in's faults, after which every later answer is still drawn when it lands.
#include <QtTest>

#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/markets/heat_tint.h"
#include "functions/markets/wt_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "widgets/export.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// Flattens a board into one text per entry, so a single comparison covers order, section bands and
// values. A band becomes "[title | stat]" and a value that is missing becomes an empty text, which
// is why the expected lists contain "".
QStringList column(const BoardEntries& rows, const QString& key)
{
    QStringList out;
    for (const BoardEntry& e : rows) {
        if (const auto* r = std::get_if<BoardRow>(&e))
            out << r->value(key).toString();
        else
            out << QStringLiteral("[%1 | %2]").arg(std::get<SectionRow>(e).title, std::get<SectionRow>(e).stat.value_or(QString()));
    }
    return out;
}

// The marker differs from both an empty value and a dash, so a renamed or dropped key shows up as
// such in the failure message.
QString ribbon_value(const StatItems& items, const QString& key)
{
    for (const StatItem& i : items)
        if (i.key == key) return i.value.toString();
    return QStringLiteral("<absent>");
}

CommodityReturns commodities(const char* json) { return read_commodity_returns(Json::parse(json)); }

// Two indices (one without an id), three currencies and commodities over two windows.
WtAnswers sample()
{
    // Gives 2 + 3 + 3 = 8 rows, and with three bands 11 board entries: bands at 0, 3 and 7,
    // indices at 1 and 2, currencies at 4 to 6, commodities at 8 to 10. The tests below address
    // rows by these positions, so a row added here shifts them.
    WtAnswers a;
    a.indices = read_index_returns(Json::parse(R"({"asof": "2026-12-24", "indices": [
        {"code": "OSEBX", "name": "Oslo", "last": 1460.5, "security_id": 9004,
         "returns": {"1d": 0.0, "1w": 1.2, "1m": -3.0, "ytd": 12.0}},
        {"code": "PRIV", "name": "Private", "last": 12345.678, "security_id": null,
         "returns": {"1d": -3.5, "1w": null, "1m": 2.0, "ytd": -1.0}}]})"));
    // The text among the closes is dropped, leaving OSEBX three points. PRIV has a single one,
    // enough to be kept but not to be counted in the data basis.
    a.closes = read_index_closes(Json::parse(R"({"indices": [{"code": "OSEBX", "closes": [1, 2, "x", 3]},
                                                             {"code": "PRIV", "closes": [5]}]})"));
    // The second code holds a space and so can't form a command; the third entry has no code, yet
    // stays a row with an empty name.
    a.fx = read_fx_returns(Json::parse(R"({"base": "USD", "date": "2026-12-23", "currencies": [
        {"currency": "JPY", "spot": 0.006712, "change_pct": {"1d": 0.4, "ytd": -6.0}, "closes": [0.0067, 0.0068]},
        {"currency": "N OK", "spot": 0.09, "change_pct": {"1d": 7.0}},
        {"spot": 1.1, "change_pct": {}}]})"));
    // The week answer lands first: its order leads; GOLD is missing from the day answer.
    a.commodities = {{QStringLiteral("1w"), commodities(R"({"end": "2026-12-24", "returns": [
                          {"code": "GOLD", "name": "Gold", "last": 2050.1, "change_pct": 1.0, "security_id": 9501},
                          {"code": "BRENT", "name": "Brent", "last": 80.5, "change_pct": -2.0, "security_id": 9502}]})")},
                     {QStringLiteral("1d"), commodities(R"({"end": "2026-12-23", "returns": [
                          {"code": "BRENT", "name": "Brent crude", "last": 81, "change_pct": 0.5, "security_id": 9502,
                           "closes": [80, 81, 82]},
                          {"code": "WHEAT", "name": "Wheat", "last": 0.5, "change_pct": -1.0}]})")}};
    return a;
}

}  // namespace

class TestWtPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void board_rows();
    void summary_basis_ribbon();
    void tinted_cells_data();
    void tinted_cells();
    void loads_the_world();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

// Pins the merge of separate answers into one list of bands and rows, which the summary, data
// basis and ribbon then take as their input.
void TestWtPanel::board_rows()
{
    const BoardEntries board = wt_board_rows(sample());
    QCOMPARE(column(board, QStringLiteral("name")),
             (QStringList{"[INDICES | 2 lines]", "OSEBX — Oslo", "PRIV — Private", "[FX (vs USD) | 3 lines]", "JPY", "N OK", "",
                          "[COMMODITIES | 3 lines]", "GOLD — Gold", "BRENT — Brent", "WHEAT — Wheat"}));
    // Levels take fmt_price, a currency keeps six decimals below 0.01.
    QCOMPARE(column(board, QStringLiteral("last")).mid(1, 4), (QStringList{"1,460.50", "12,345.68", "[FX (vs USD) | 3 lines]", "0.006712"}));
    // A row gets a command only if it can be opened: PRIV and WHEAT have no security id, and "N
    // OK" fails the grammar, so all three stay empty. A currency is opened as a pair against the
    // base, JPY as FX JPYUSD.
    QCOMPARE(column(board, QStringLiteral("command")),
             (QStringList{"[INDICES | 2 lines]", "OSEBX:INDX GP", "", "[FX (vs USD) | 3 lines]", "FX JPYUSD", "", "",
                          "[COMMODITIES | 3 lines]", "GOLD:COMM GP", "BRENT:COMM GP", ""}));
    // Windows joined by code: GOLD has no day move; BRENT's name comes from the first answer,
    // its closes from the one that carries them.
    QCOMPARE(column(board, QStringLiteral("1d")).mid(8), (QStringList{"", "0.5", "-1"}));
    // Position 8 is the first row after the commodity band. WHEAT is missing from the week answer,
    // so its cell is empty and not 0, but the row itself is kept.
    QCOMPARE(column(board, QStringLiteral("1w")).mid(8), (QStringList{"1", "-2", ""}));
    // Takes row positions only: on a band std::get throws, as a SectionRow is not a BoardRow.
    const auto spark = [&](int row) { return std::get<BoardRow>(board.at(row)).value(QStringLiteral("spark")).toList().size(); };
    QCOMPARE(spark(1), 3);  // OSEBX: the closes that parse
    QCOMPARE(spark(2), 1);
    QCOMPARE(spark(8), 0);
    QCOMPARE(spark(9), 3);

    // A section is drawn only when its data is stored; a single row says "1 line".
    WtAnswers part;
    // No currency here has a move or closes, and the other answers are absent; the row is drawn
    // all the same.
    part.fx = read_fx_returns(Json::parse(R"({"currencies": [{"currency": "EUR", "spot": 1.1}]})"));
    QCOMPARE(column(wt_board_rows(part), QStringLiteral("name")), (QStringList{"[FX (vs USD) | 1 line]", "EUR"}));
    QVERIFY(wt_board_rows({}).isEmpty());
}

void TestWtPanel::summary_basis_ribbon()
{
    const WtAnswers a = sample();
    const BoardEntries board = wt_board_rows(a);
    const BoardEntries summary = wt_section_summary(board);
    QCOMPARE(column(summary, QStringLiteral("section")), (QStringList{"INDICES", "FX (vs USD)", "COMMODITIES"}));
    QCOMPARE(column(summary, QStringLiteral("lines")), (QStringList{"2", "3", "3"}));
    // Each figure is the plain mean of the moves present: indices (0.0 − 3.5) / 2 = −1.75,
    // currencies (0.4 + 7.0) / 2 = 3.7, commodities (0.5 − 1.0) / 2 = −0.25. A missing move is
    // left out and not taken as 0, or the currencies would give 2.47.
    QCOMPARE(column(summary, QStringLiteral("1d")), (QStringList{"-1.75", "3.7", "-0.25"}));
    // The commodities have no year window in the sample, so their mean is empty and not 0.
    QCOMPARE(column(summary, QStringLiteral("ytd")), (QStringList{"5.5", "-6", ""}));

    KvEntries basis = wt_data_basis(a, board);
    QCOMPARE(basis.size(), 5);
    QCOMPARE(basis.at(0).value.toString(), QStringLiteral("2026-12-24"));
    QCOMPARE(basis.at(1).value.toString(), QStringLiteral("ECB 2026-12-23"));
    QCOMPARE(basis.at(2).value.toString(), QStringLiteral("2026-12-23"));  // the day answer's end
    // OSEBX, JPY and BRENT have 3, 2 and 3 closes and count; PRIV's single close does not, so 3 of
    // 8 rows have a history.
    QCOMPARE(basis.at(3).value.toString(), QStringLiteral("3/8 · 30d"));
    // The sample holds only five answers, two of them commodity windows, so this text is not a
    // count of the answers that have landed.
    QCOMPARE(basis.at(4).value.toString(), QStringLiteral("7 reads, 0 calls"));
    basis = wt_data_basis({}, {});
    QCOMPARE(basis.at(1).value.toString(), QStringLiteral("ECB \u2014"));
    QCOMPARE(basis.at(2).value.toString(), QStringLiteral("\u2014"));

    const StatItems items = wt_ribbon(a, board);
    QCOMPARE(ribbon_value(items, QStringLiteral("as of")), QStringLiteral("2026-12-24"));
    // The currency without a code and GOLD have no day move, which leaves 6 of 8. OSEBX counts
    // with its 0.0, since zero is a move.
    QCOMPARE(ribbon_value(items, QStringLiteral("rows")), QStringLiteral("6/8 with a day move"));
    QCOMPARE(ribbon_value(items, QStringLiteral("sections")), QStringLiteral("3"));
    // Up are JPY, N OK and BRENT; down are PRIV, WHEAT and the unchanged OSEBX. The two sides add
    // up to the 6 rows with a move.
    QCOMPARE(ribbon_value(items, QStringLiteral("breadth 1D")), QStringLiteral("3 up / 3 dn"));  // 0 counts down
    QCOMPARE(ribbon_value(items, QStringLiteral("best 1D")), QStringLiteral("N OK +7.00%"));
    QCOMPARE(ribbon_value(items, QStringLiteral("worst 1D")), QStringLiteral("PRIV -3.50%"));
    QCOMPARE(ribbon_value(items, QStringLiteral("best YTD")), QStringLiteral("OSEBX +12.00%"));
    const StatItems none = wt_ribbon({}, {});
    QCOMPARE(ribbon_value(none, QStringLiteral("best 1D")), QStringLiteral("\u2014"));
    QCOMPARE(ribbon_value(none, QStringLiteral("avg YTD")), QStringLiteral("\u2014"));
    // Picked by position, so an item inserted ahead of it in the ribbon changes what is checked
    // here.
    QCOMPARE(none.at(6).colour, WHITE);
}

// Rows and columns are board positions: row 1 is OSEBX, row 2 is PRIV, and columns 2 to 5 are the
// day, week, month and year-to-date moves.
void TestWtPanel::tinted_cells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<std::optional<double>>("move");
    QTest::newRow("zero") << 1 << 2 << std::optional<double>(0.0);
    // PRIV's week is null in the sample: an empty optional must reach the tint, not 0.0.
    QTest::newRow("missing") << 2 << 3 << std::optional<double>();
    // The tint saturates at 3 in either direction, so −3.5 must look like −3.0, and in the next
    // row +12 like +3.0.
    QTest::newRow("-3.5 deepest red") << 2 << 2 << std::optional<double>(-3.0);
    QTest::newRow("+12 deepest green") << 1 << 5 << std::optional<double>(3.0);
    QTest::newRow("+1.2") << 1 << 3 << std::optional<double>(1.2);
}

void TestWtPanel::tinted_cells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(std::optional<double>, move);
    WtPanel panel(fx_.api());
    BoardModel* board_model = find_named<BoardModel>(panel, "board_model");
    // Fills the model directly, so no load is needed and the cells hold known moves.
    board_model->set_rows(wt_board_rows(sample()));
    const QModelIndex cell = board_model->index(row, column);
    // The expected colour comes from cell_color itself: this pins which move each cell uses and
    // the saturation, not the shades.
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QColor>(), cell_color(move));
    QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(board_model->index(row, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
}

void TestWtPanel::loads_the_world()
{
    auto wt = fx_.open<WtPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(wt);
    BoardModel* board_model = find_named<BoardModel>(*wt, "board_model");
    // The board's fills: a first one resets it, a later one of the same shape changes its data.
    QSignalSpy resets(board_model, &QAbstractItemModel::modelReset);
    // A spy records only what is emitted after it is made, so both must exist before the wait that
    // lets the answers arrive.
    QSignalSpy changes(board_model, &QAbstractItemModel::dataChanged);
    QVERIFY(fx_.wait_painted(*wt, [&] { return load_landed(wt->status_label()); }));
    // Adding the two counts accepts either way of filling the board, while a redraw for each
    // answer would exceed 1.
    QCOMPARE(resets.size() + changes.size(), 1);  // drawn once, when everything is in
    const QString status = wt->status_label()->text();
    QVERIFY2(status.endsWith(QStringLiteral(" rows · stored data only")), qPrintable(status));
    QVERIFY(!PanelFixture::error_coloured(wt->status_label()));
    QCOMPARE(find_named<BoardModel>(*wt, "summary_model")->rowCount(), 3);
    // The commodity rows join all four window answers: each window's column has figures.
    int band = -1;
    // Finds the commodity band by its title, because the number of rows above it depends on the
    // served data. It stays −1 if there is none, which the next check catches.
    for (int r = 0; r < board_model->rowCount(); ++r)
        if (board_model->is_section(r) && board_model->index(r, 0).data().toString() == QLatin1String("COMMODITIES")) band = r;
    QVERIFY(band >= 0 && band + 1 < board_model->rowCount());
    for (int column = 2; column <= 5; ++column) {
        bool filled = false;
        // Can run to the end of the board because commodities are the last section. One real
        // figure per column is enough, as single commodities may lack a window.
        for (int r = band + 1; r < board_model->rowCount(); ++r) {
            const QString shown = board_model->index(r, column).data().toString();
            filled = filled || (!shown.isEmpty() && shown != MISSING_TEXT);
        }
        QVERIFY2(filled, qPrintable(board_model->headerData(column, Qt::Horizontal).toString()));
    }
    // Every row of every section is on the board, with the four windows joined.
    const int rows = status.section(QLatin1Char(' '), 0, 0).toInt();
    // The status line begins with the row count, and the three bands come on top: 40 rows would
    // mean 43 board rows. Text that is no number reads as 0 and fails here.
    QCOMPARE(board_model->rowCount(), rows + 3);
    QVERIFY(kv_labels(*find_named<SectionBox>(*wt, "basis_block")).at(4).second->text() == QLatin1String("7 reads, 0 calls"));

    QSignalSpy spy(wt.get(), &Panel::command_requested);
    // Emits the view's signal directly, so no mouse position is involved and the command spy can
    // be checked on the next line.
    emit find_named<QTableView>(*wt, "board_view")->doubleClicked(board_model->index(0, 0));  // a band
    QCOMPARE(spy.size(), 0);
    emit find_named<QTableView>(*wt, "board_view")->doubleClicked(board_model->index(1, 0));
    QCOMPARE(spy.size(), 1);
    QVERIFY2(spy.at(0).at(0).toString().endsWith(QLatin1String(":INDX GP")), qPrintable(spy.at(0).at(0).toString()));
    const QString csv = wt->export_content().value_or(QString());
    QVERIFY(csv.startsWith(QLatin1String("Name,Last,1D,1W,1M,YTD,30D")));
    QVERIFY(csv.contains(QLatin1String("INDICES")));
    QVERIFY(fx_.grab_to_artifact(*wt, QStringLiteral("wt")));
}

// Each row names the band its fault removes. Closes feed only the sparklines, so their timeout
// removes none.
void TestWtPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("dropped");  // the section band missing from the board, if any
    QTest::newRow("indices 500") << "/v1/indices/returns" << "500" << "indices: 500: injected fault" << "INDICES";
    QTest::newRow("closes stall") << "/v1/indices/board" << "stall" << "closes: network: timeout" << "";
    QTest::newRow("fx truncated") << "/v1/fx/returns" << "truncate" << "fx: network: invalid JSON" << "FX (vs USD)";
    QTest::newRow("fx wrong types") << "/v1/fx/returns" << "wrong_types" << "fx: malformed answer" << "FX (vs USD)";
    // The path serves the requests for all the commodity windows, so they fail together and the
    // whole section is missing.
    QTest::newRow("commodities 500") << "/v1/commodities/returns" << "500" << "commodities: 500: injected fault"
                                     << "COMMODITIES";
}

void TestWtPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QFETCH(QString, dropped);
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    WtPanel wt(api);
    BoardModel* board_model = find_named<BoardModel>(wt, "board_model");
    wt.resize(1500, 900);
    wt.show();
    // An earlier row that stopped at a failed check may have left its fault in place, and two
    // faults at once would spoil the expected status.
    QVERIFY(fx_.clear_faults());
    QVERIFY(fx_.fault(path, kind));
    QSignalSpy answers(&api, &ApiClient::answered);
    // The first load of this panel already meets the fault, so no earlier data can fill the failed
    // section and its band is really absent.
    wt.reload();
    // Waits for the count of answers and not for the status line, since an error may be shown
    // while other requests are still out. The spy is made before the reload so that it misses
    // none.
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), WT_REQUESTS, 15000);  // every request back, the failed one too
    const QString status = wt.status_label()->text();
    QVERIFY2(status.contains(QStringLiteral(" · stored data only · ") + error), qPrintable(status));
    // Several window requests fail at once for commodities, but the status must name the source a
    // single time.
    QCOMPARE(status.count(QLatin1String("commodities:")), path.startsWith(QLatin1String("/v1/commodities")) ? 1 : 0);
    QVERIFY(PanelFixture::error_coloured(wt.status_label()));
    // Every answer that landed, before or after the failure, is on the board.
    QStringList bands;
    for (int r = 0; r < board_model->rowCount(); ++r)
        if (board_model->is_section(r)) bands << board_model->index(r, 0).data().toString();
    QStringList expected{"INDICES", "FX (vs USD)", "COMMODITIES"};
    // Takes out the failed section and keeps the order of the rest, so the comparison also catches
    // a band drawn out of place.
    expected.removeAll(dropped);
    QCOMPARE(bands, expected);
    if (kind == QLatin1String("stall"))  // no closes: the index rows draw no sparkline
        for (int r = 1; r < board_model->rowCount() && !board_model->is_section(r); ++r)
            QVERIFY(board_model->index(r, 6).data(Qt::UserRole).toList().isEmpty());

    QVERIFY(fx_.clear_faults());
    // Reloads the same panel, so the error text, its colour and the missing section must all go
    // without a new panel being built.
    wt.reload();
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(wt.status_label()), 15000);
    QVERIFY2(wt.status_label()->text().endsWith(QStringLiteral(" rows · stored data only")), qPrintable(wt.status_label()->text()));
    QVERIFY(!PanelFixture::error_coloured(wt.status_label()));
    QCOMPARE(find_named<BoardModel>(wt, "summary_model")->rowCount(), 3);
}

QTEST_MAIN(TestWtPanel)
#include "test_wt_panel.moc"
