// IMAP against the real stand-in: the heat tint, the member order and the ten-wide grid, the
// tiles with quotes laid over them, the sector rollup and the ribbon, the quote-poll gate,
// live mode (timers, forced and gated polls, clearing it), drills, export, and the stand-in's
// faults on the member and quote paths.
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "core/api_client.h"
#include "functions/markets/heat_tint.h"
#include "functions/markets/imap_panel.h"
#include "support/client/api_probe.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/event_loop.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "core/formatters.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// Fits "live top 27 · 10:11:12" and "live top 20 · rest EOD · 10:11:12". It is anchored at both
// ends, so neither the end-of-day line nor the paused line can pass for a landed poll.
const QRegularExpression LIVE(QStringLiteral("^live top \\d+( · rest EOD)? · \\d\\d:\\d\\d:\\d\\d$"));

// Sector, name and move stay unset, and a test that needs them fills them in afterwards. Passing
// std::nullopt as the id makes a member outside the stored markets, which gets neither a drill
// command nor a place in the poll.
IndexMemberRow member(const QString& ticker, std::optional<double> weight, std::optional<double> cap,
                      std::optional<qint64> id = 1, const QString& exchange = QStringLiteral("US"))
{
    IndexMemberRow m;
    m.ticker = ticker;
    m.exchange = exchange;
    m.weight = weight;
    m.market_cap_usd = cap;
    m.security_id = id;
    return m;
}

// The tiles the grid lays out, row by row.
QList<const ImapTile*> tiles_of(const ImapModel& grid)
{
    // The unfilled positions of the last row give null and are skipped, so the size of the list is
    // the member count. The entries are the grid's own pointers, not copies.
    QList<const ImapTile*> out;
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            if (const ImapTile* tile = grid.cell_at(r, c)) out << tile;
    return out;
}

QStringList tickers(const QList<IndexMemberRow>& rows)
{
    QStringList out;
    for (const IndexMemberRow& r : rows) out << r.ticker;
    return out;
}

// A key that is not there returns "<absent>" rather than an empty string, so a missing ribbon cell
// cannot be mistaken for one with a blank value.
QString ribbon_value(const StatItems& items, const QString& key)
{
    for (const StatItem& i : items)
        if (i.key == key) return i.value.toString();
    return QStringLiteral("<absent>");
}

// Entries of the board that are not a BoardRow are passed over. A value the row does not have
// reads as an empty string, which is how the sector test recognises a blank cell.
QStringList column(const BoardEntries& rows, const QString& key)
{
    QStringList out;
    for (const BoardEntry& e : rows)
        if (const auto* r = std::get_if<BoardRow>(&e)) out << r->value(key).toString();
    return out;
}

// Every listed exchange gets the same is_open value. It is taken as Json so that a caller can pass
// true, false or null.
Json status_answer(const QStringList& exchanges, const Json& open)
{
    Json markets = Json::array();
    for (const QString& e : exchanges) markets.push_back({{"exchange", e.toStdString()}, {"is_open", open}});
    return Json{{"markets", markets}};
}

}  // namespace

// Qt Test runs each slot once for every row that its _data slot adds. The tint, order, sector,
// gate and poll-id tests call the free functions and the model on hand-made rows; the last three
// tests open panels against the server of the shared fixture. That server counts requests across
// tests, so the live test compares against counts it took itself instead of fixed totals.
class TestImapPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // A failed QVERIFY returns from its test at once, so server_faults can end with its fault
    // still set; this clears it after the last test.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void tint_data();
    void tint();
    void order_and_grid();
    void tiles_sectors_ribbon();
    void gate_data();
    void gate();
    void poll_ids_cap();
    void loads_an_index();
    void live_mode();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

void TestImapPanel::tint_data()
{
    QTest::addColumn<std::optional<double>>("move");
    QTest::addColumn<std::optional<double>>("same_as");  // another move with the same tint
    QTest::addColumn<double>("share");                   // the share of the target colour
    QTest::newRow("missing") << std::optional<double>() << std::optional<double>(0.0) << 0.0;
    QTest::newRow("nan") << std::optional<double>(std::nan("")) << std::optional<double>() << 0.0;
    QTest::newRow("zero") << std::optional<double>(0.0) << std::optional<double>() << 0.0;
    QTest::newRow("+1.5") << std::optional<double>(1.5) << std::optional<double>() << 0.425;
    QTest::newRow("+3 and +7") << std::optional<double>(3.0) << std::optional<double>(7.0) << 0.85;
    QTest::newRow("-3 and -40") << std::optional<double>(-3.0) << std::optional<double>(-40.0) << 0.85;
    QTest::newRow("-0.3") << std::optional<double>(-0.3) << std::optional<double>() << 0.085;
}

void TestImapPanel::tint()
{
    QFETCH(std::optional<double>, move);
    QFETCH(std::optional<double>, same_as);
    QFETCH(double, share);
    const QColor base(PANEL_BG);
    // A missing, NaN or zero move falls to the green side here, which has no effect because its
    // share is 0 and the result is the plain background.
    const QColor target(move && *move < 0 ? DOWN_RED : UP_GREEN);
    // Each channel is blended and rounded by itself: a base of 20 and a target of 220 at a share
    // of 0.425 give 20 + 200 × 0.425 = 105.
    const auto channel = [&](int b, int t) { return int(std::nearbyint(b + (t - b) * share)); };
    const QColor got = cell_color(move);
    QCOMPARE(got, QColor(channel(base.red(), target.red()), channel(base.green(), target.green()),
                         channel(base.blue(), target.blue())));
    if (same_as) QCOMPARE(cell_color(same_as), got);
    // The comparison above would also hold if background and target were the same colour, so a
    // tinted cell must differ visibly from the background.
    if (share > 0) QVERIFY(got != base);
}

void TestImapPanel::order_and_grid()
{
    // Weighted members first by weight; the unweighted by cap, then ticker; full ties keep order.
    const QList<IndexMemberRow> served = {member("Z", std::nullopt, 5e9),  member("Y", std::nullopt, std::nullopt),
                                          member("B", 0.02, 1e9),          member("A", 0.05, 1e8),
                                          member("C", std::nullopt, 9e9),  member("X", std::nullopt, std::nullopt),
                                          member("D", 0.02, 2e9),          member("Q", 0.02, 2e9)};
    // Renaming Q to D makes the last two members equal in weight, cap and ticker. The order is
    // then A, D, D, and the one served later must come at position 2, which only a stable sort
    // guarantees.
    QList<IndexMemberRow> served_tie = served;
    served_tie[7].ticker = QStringLiteral("D");
    served_tie[7].name = QStringLiteral("second");
    QCOMPARE(tickers(imap_order(served)), (QStringList{"A", "D", "Q", "B", "C", "Z", "X", "Y"}));
    const QList<IndexMemberRow> tied = imap_order(served_tie);
    QCOMPARE(tied.at(2).name, QStringLiteral("second"));

    // 23 members: three rows, the last with three tiles and seven empty positions.
    QList<IndexMemberRow> many;
    // Weight and cap are the same for all, so the ticker alone decides the order. The zero padding
    // makes text order match number order; without it M10 would sort before M2.
    for (int i = 0; i < 23; ++i) many << member(QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')), 0.01, 1e9);
    ImapModel model;
    model.set_cells(imap_tiles(imap_order(many), {}));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 10);
    QVERIFY(model.cell_at(2, 2));
    // Tiles fill row by row, ten to a row, so position (2, 2) holds member 2 × 10 + 2 = 22 and (1,
    // 3) holds member 13.
    QCOMPARE(model.cell_at(2, 2)->ticker, QStringLiteral("M22"));
    QCOMPARE(model.cell_at(1, 3)->ticker, QStringLiteral("M13"));
    for (int c = 3; c < 10; ++c) QVERIFY(!model.cell_at(2, c));
    // Positions outside the grid must give null as well, so callers may ask for a cell without
    // checking the range first.
    QVERIFY(!model.cell_at(3, 0) && !model.cell_at(0, 10) && !model.cell_at(-1, 0));
    QVERIFY(!model.index(2, 5).data(Qt::ToolTipRole).isValid());
    // No name: the ticker; with the weight, which a narrow tile leaves out to keep its ticker whole.
    QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("M00 · weight 1.0%"));
}

void TestImapPanel::tiles_sectors_ribbon()
{
    // OUT keeps no sector and NOW keeps no move, so that the rollup below meets a member without a
    // group and a group without data.
    QList<IndexMemberRow> m = {member("AAPL", 0.06, 3e12, 2001), member("BRK.B", 0.02, 8e11, 2002),
                               member("A B", 0.01, 1e11, 2003),  member("OUT", 0.01, std::nullopt, std::nullopt),
                               member("NOW", std::nullopt, 1e9, 2005)};
    m[0].sector = QStringLiteral("Tech");
    m[1].sector = QStringLiteral("Financials");
    m[2].sector = QStringLiteral("Tech");
    m[4].sector = QStringLiteral("Unweighted");
    m[0].change_pct = 1.0;
    m[1].change_pct = -3.5;
    m[2].change_pct = 0.0;
    m[3].change_pct = 7.0;
    // Quotes: AAPL moves to +2.5; BRK.B's quote does not parse and leaves the EOD move.
    QHash<qint64, QuoteRow> quotes;
    quotes.insert(2001, QuoteRow{2001, 100.0, 2.5, 1.0, QStringLiteral("delayed"), false});
    quotes.insert(2002, QuoteRow{2002, 100.0, std::nullopt, 1.0, QStringLiteral("delayed"), false});
    // This id belongs to no member. Quotes are looked up for members, so it must not add a sixth
    // tile or touch the figures below.
    quotes.insert(9999, QuoteRow{9999, 1.0, 9.0, 1.0, {}, false});
    const std::vector<ImapTile> tiles = imap_tiles(imap_order(m), quotes);
    QCOMPARE(tiles.size(), std::size_t(5));
    QCOMPARE(tiles[0].change_pct, std::optional<double>(2.5));
    QCOMPARE(tiles[1].change_pct, std::optional<double>(-3.5));
    QCOMPARE(tiles[0].command, QStringLiteral("AAPL:US DES"));
    QCOMPARE(tiles[1].command, QStringLiteral("BRK.B:US DES"));  // a class share keeps its dot
    // "A B" reads as no symbol; the member outside the stored markets has no id: no drill.
    const auto by_ticker = [&](const QString& t) {
        // The result of the search is dereferenced unchecked, so the ticker asked for has to be
        // among the tiles.
        return *std::find_if(tiles.begin(), tiles.end(), [&](const ImapTile& x) { return x.ticker == t; });
    };
    QVERIFY(by_ticker(QStringLiteral("A B")).command.isEmpty());
    QVERIFY(by_ticker(QStringLiteral("OUT")).command.isEmpty());
    QCOMPARE(by_ticker(QStringLiteral("OUT")).change_pct, std::optional<double>(7.0));

    // Sectors: Tech (2 members, weight 0.07), Financials (0.02), "—" (0.01), then the one
    // without weights, which shows none and sorts last.
    const BoardEntries sectors = imap_sectors(tiles);
    QCOMPARE(column(sectors, QStringLiteral("sector")), (QStringList{"Tech", "Financials", "\u2014", "Unweighted"}));
    QCOMPARE(column(sectors, QStringLiteral("members")), (QStringList{"2", "1", "1", "1"}));
    // The sector move is a plain average, not a weighted one: Tech is (2.5 + 0) / 2 = 1.25, where
    // weights would give about 2.14. NOW has no move, so its sector shows a blank and not 0.
    QCOMPARE(column(sectors, QStringLiteral("change_pct")), (QStringList{"1.25", "-3.5", "7", ""}));
    QCOMPARE(column(sectors, QStringLiteral("weight")).last(), QString());

    const StatItems items = imap_ribbon(tiles, false);
    QCOMPARE(ribbon_value(items, QStringLiteral("members")), QStringLiteral("5"));
    // NOW is the member missing from both counts: it has neither a move nor a weight. A B counts
    // as having data, since a move of 0 is still a move.
    QCOMPARE(ribbon_value(items, QStringLiteral("with data")), QStringLiteral("4/5"));
    QCOMPARE(ribbon_value(items, QStringLiteral("weighted")), QStringLiteral("4/5"));
    QCOMPARE(ribbon_value(items, QStringLiteral("sectors")), QStringLiteral("4"));
    QCOMPARE(ribbon_value(items, QStringLiteral("breadth")), QStringLiteral("2 up / 2 dn"));  // 0 counts down
    // The average runs over the four members with a move: (2.5 - 3.5 + 0 + 7) / 4 = 1.5. NOW is
    // left out of the divisor too.
    QCOMPARE(ribbon_value(items, QStringLiteral("avg %1D")), QStringLiteral("+1.50%"));
    // Weight times move over the weighted members, the live move where a quote gives one.
    QCOMPARE(ribbon_value(items, QStringLiteral("index move")), QStringLiteral("+0.150 pt"));
    QCOMPARE(ribbon_value(items, QStringLiteral("best")), QStringLiteral("+7.00%"));
    QCOMPARE(ribbon_value(items, QStringLiteral("worst")), QStringLiteral("-3.50%"));
    // The -3.5 and the +7 both lie beyond ±3, where the tint no longer deepens; this cell tells
    // the reader how many tiles that hides.
    QCOMPARE(ribbon_value(items, QStringLiteral("at clamp")), QStringLiteral("2 at ±3%"));
    QCOMPARE(ribbon_value(items, QStringLiteral("mode")), QStringLiteral("EOD"));
    QCOMPARE(ribbon_value(imap_ribbon(tiles, true), QStringLiteral("mode")), QStringLiteral("live + EOD"));
    // With no tiles there is nothing to divide by, so the ratios and averages must show a dash,
    // and the index move says in words why it has no figure.
    const StatItems none = imap_ribbon({}, false);
    for (const char* key : {"with data", "weighted", "sectors", "avg %1D", "best"})
        QCOMPARE(ribbon_value(none, QLatin1String(key)), QStringLiteral("\u2014"));
    QCOMPARE(ribbon_value(none, QStringLiteral("index move")), QStringLiteral("no weights"));
}

void TestImapPanel::gate_data()
{
    QTest::addColumn<QStringList>("exchanges");  // of the members; "-" marks one without an id
    QTest::addColumn<QStringList>("status");     // "OL=1", "OL=0", "OL=null"
    QTest::addColumn<bool>("open");
    QTest::newRow("no status yet") << QStringList{"US"} << QStringList{} << true;
    QTest::newRow("all closed") << QStringList{"US", "OL"} << QStringList{"US=0", "OL=0"} << false;
    QTest::newRow("one open") << QStringList{"US", "OL"} << QStringList{"US=0", "OL=1"} << true;
    QTest::newRow("one unknown") << QStringList{"US", "OL"} << QStringList{"US=0", "OL=null"} << true;
    // An exchange missing from the status counts like one with an unknown state: polling stops
    // only when every exchange that matters is known to be closed.
    QTest::newRow("one unlisted") << QStringList{"US", "OL"} << QStringList{"US=0"} << true;
    // The member without an id sits on LSE, which the status does not list. If it counted, the
    // gate would be open by the rule for unlisted exchanges, so a closed gate proves that it is
    // skipped.
    QTest::newRow("unresolved member ignored") << QStringList{"US", "-"} << QStringList{"US=0"} << false;
    QTest::newRow("no resolved member") << QStringList{"-"} << QStringList{} << false;
    QTest::newRow("no members") << QStringList{} << QStringList{} << false;
}

void TestImapPanel::gate()
{
    QFETCH(QStringList, exchanges);
    QFETCH(QStringList, status);
    QFETCH(bool, open);
    QList<IndexMemberRow> members;
    for (const QString& e : exchanges)
        members << (e == QLatin1String("-") ? member("X", 0.1, 1.0, std::nullopt, QStringLiteral("LSE"))
                                            : member("X", 0.1, 1.0, 1, e));
    ImapMarketStatus map;
    for (const QString& s : status) {
        const QString value = s.section(QLatin1Char('='), 1);
        // Three states are kept apart: "null" becomes an entry without a value, "1" is open and
        // anything else closed. An exchange not named at all gets no entry in the map.
        map.insert(s.section(QLatin1Char('='), 0, 0),
                   value == QLatin1String("null") ? std::nullopt : std::optional<bool>(value == QLatin1String("1")));
    }
    QCOMPARE(imap_gate_open(members, map), open);
}

void TestImapPanel::poll_ids_cap()
{
    // 250 members, one of them unresolved: the first 200 ids in member order.
    QList<IndexMemberRow> members;
    // Member 3 is the one without an id. The others use their index as id, so a gap or a shift in
    // the result shows directly in the numbers.
    for (int i = 0; i < 250; ++i) members << member(QStringLiteral("M%1").arg(i), 0.001, 1.0, i == 3 ? std::nullopt : std::optional<qint64>(i));
    const QList<qint64> ids = imap_poll_ids(members);
    QCOMPARE(ids.size(), 200);
    QCOMPARE(ids.at(2), 2);
    QCOMPARE(ids.at(3), 4);
    // The cap counts ids, not members. With 3 skipped, the 200 ids are 0 to 2 and 4 to 200;
    // cutting to 200 members before skipping would leave 199 ids and end at 199.
    QCOMPARE(ids.last(), 200);
    QCOMPARE(quote_ids_param(ids).count(QLatin1Char(',')), 199);
    QCOMPARE(imap_live_status(200, 200, 250, QStringLiteral("10:11:12")), QStringLiteral("live top 200 · rest EOD · 10:11:12"));
    // A second argument of 0 falls back to the first as the count shown. In the next case 20 is
    // given and is less than the 27 members, so the line shows 20 and adds "rest EOD".
    QCOMPARE(imap_live_status(27, 0, 27, QStringLiteral("10:11:12")), QStringLiteral("live top 27 · 10:11:12"));
    QCOMPARE(imap_live_status(27, 20, 27, QStringLiteral("10:11:12")), QStringLiteral("live top 20 · rest EOD · 10:11:12"));
}

void TestImapPanel::loads_an_index()
{
    auto imap = fx_.open<ImapPanel>(QStringLiteral("GSPC:INDX"), {.args = {}, .size = {1500, 900}});
    QVERIFY(imap);
    ImapModel* grid_model = find_named<ImapModel>(*imap, "grid_model");
    QTableView* imap_grid = find_named<QTableView>(*imap, "imapGrid");
    QVERIFY(fx_.wait_painted(*imap, [&] { return load_landed(imap->status_label()); }));
    const QList<const ImapTile*> tiles = tiles_of(*grid_model);
    const int n = int(tiles.size());
    QVERIFY(n > 20);
    QVERIFY2(QRegularExpression(QStringLiteral("^%1 members · EOD \\d{4}-\\d\\d-\\d\\d$").arg(n))
                 .match(imap->status_label()->text()).hasMatch(),
             qPrintable(imap->status_label()->text()));
    QVERIFY(!PanelFixture::error_coloured(imap->status_label()));
    // This rounds up to whole rows of ten: 27 members need (27 + 9) / 10 = 3 rows, while 30 also
    // need 3.
    QCOMPARE(grid_model->rowCount(), (n + 9) / 10);
    QCOMPARE(imap_grid->rowHeight(0), IMAP_ROW_HEIGHT);
    // The rail beside the grid at full width.
    int rails = 0;
    for (const QTableView* view : imap->findChildren<QTableView*>())
        if (view->model() == find_named<BoardModel>(*imap, "sector_model")) {
            ++rails;
            // Both left edges are mapped to the panel, because positions relative to different
            // parent widgets could not be compared.
            QVERIFY(view->mapTo(imap.get(), QPoint()).x() > imap_grid->mapTo(imap.get(), QPoint()).x() + imap_grid->width());
        }
    QCOMPARE(rails, 1);
    // By weight, largest first.
    for (int i = 1; i < n; ++i) QVERIFY(tiles.at(i - 1)->weight.value_or(0) >= tiles.at(i)->weight.value_or(0));
    QVERIFY(find_named<BoardModel>(*imap, "sector_model")->rowCount() > 1);
    QCOMPARE(find_named<StatRibbon>(*imap, "statRibbon")->cells().front().second, QString::number(n));
    QVERIFY(imap->findChild<QLabel*>(QStringLiteral("panelTitle"))->text().startsWith(QStringLiteral("IMAP — S&P 500")));

    QSignalSpy spy(imap.get(), &Panel::command_requested);
    // Emitting the view's signal stands in for a mouse double click and runs the connected handler
    // before returning, so the spy can be checked straight away.
    emit imap_grid->doubleClicked(grid_model->index(0, 0));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), grid_model->cell_at(0, 0)->ticker + QStringLiteral(":US DES"));
    // Column 9 of row n / 10 is empty only when the last row is partly filled; with a multiple of
    // ten that row does not exist, so the check is left out.
    if (n % 10) {
        emit imap_grid->doubleClicked(grid_model->index(n / 10, 9));  // an empty position
        QCOMPARE(spy.size(), 1);
    }
    // Skipping empty parts drops the piece after a closing line break, which leaves the header and
    // one line per sector.
    const QStringList csv = imap->export_content().value_or(QString()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(csv.size(), find_named<BoardModel>(*imap, "sector_model")->rowCount() + 1);
    QCOMPARE(csv.front(), QStringLiteral("Sector,N,%1D,Weight"));
    QVERIFY(fx_.grab_to_artifact(*imap, QStringLiteral("imap_gspc")));

    // Without a security nothing is asked and nothing is said; an empty index says so.
    ImapPanel bare(fx_.api());
    bare.set_context(std::nullopt, {});
    QVERIFY(bare.status_label()->text().isEmpty());
    QVERIFY(!bare.export_content());
    auto nikkei = fx_.open<ImapPanel>(QStringLiteral("N225:INDX"), {.args = {}, .size = {900, 600}});
    QVERIFY(nikkei);
    QTRY_COMPARE_WITH_TIMEOUT(nikkei->status_label()->text(), QStringLiteral("no membership data for this index"), 15000);
    QCOMPARE(find_named<ImapModel>(*nikkei, "grid_model")->rowCount(), 0);
}

void TestImapPanel::live_mode()
{
    auto imap = fx_.open<ImapPanel>(QStringLiteral("GSPC:INDX"), {.args = {}, .size = {1500, 900}});
    QVERIFY(imap);
    QCheckBox* live_box = find_named<QCheckBox>(*imap, "live_box");
    ServerProcess& server = fx_.server();
    const int polls = server.answered("GET", QStringLiteral("/v1/quotes"));
    const int fetches = server.answered("GET", QStringLiteral("/v1/markets/status"));
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(imap->status_label()), 15000);
    ImapModel* grid_model = find_named<ImapModel>(*imap, "grid_model");
    const int n = int(tiles_of(*grid_model).size());
    QVERIFY(imap->status_label()->text().startsWith(QStringLiteral("%1 members · EOD ").arg(n)));
    // Kept as a copy, since the tile's move is replaced by the live one and must return to exactly
    // this value when live mode ends.
    const std::optional<double> eod = grid_model->cell_at(0, 0)->change_pct;
    // End of day: no timer, and nothing polled once every answer of the load is in.
    QVERIFY(!find_named<QTimer>(*imap, "poll_timer")->isActive());
    QVERIFY(probe_answered(fx_.api()));
    QCOMPARE(server.answered("GET", QStringLiteral("/v1/quotes")), polls);

    // Ticking live starts both timers, fetches the status and polls at once.
    live_box->setChecked(true);
    QVERIFY(find_named<QTimer>(*imap, "poll_timer")->isActive() && find_named<QTimer>(*imap, "status_timer")->isActive());
    // The intervals are in milliseconds: quotes every two minutes, the market status every
    // fifteen.
    QCOMPARE(find_named<QTimer>(*imap, "poll_timer")->interval(), 120000);
    QCOMPARE(find_named<QTimer>(*imap, "status_timer")->interval(), 900000);
    QTRY_VERIFY2_WITH_TIMEOUT(LIVE.match(imap->status_label()->text()).hasMatch(), qPrintable(imap->status_label()->text()), 15000);
    // Every member's quote came back ("live top n", none left on EOD).
    QVERIFY(imap->status_label()->text().startsWith(QStringLiteral("live top %1 · ").arg(n)));
    // One request carries the ids of all members; a rise of more than one would mean split or
    // repeated polls.
    QCOMPARE(server.answered("GET", QStringLiteral("/v1/quotes")), polls + 1);
    QTRY_COMPARE_WITH_TIMEOUT(server.answered("GET", QStringLiteral("/v1/markets/status")), fetches + 1, 15000);
    QCOMPARE(find_named<StatRibbon>(*imap, "statRibbon")->cells().last().second, QStringLiteral("live + EOD"));
    // The tile shows its quote's move, the session's, not the last close's.
    QVERIFY(grid_model->cell_at(0, 0)->change_pct && eod);
    QVERIFY(*grid_model->cell_at(0, 0)->change_pct != *eod);

    // Every member exchange reported closed: the timer's poll pauses and sends nothing.
    imap->on_market_status(status_answer({QStringLiteral("US")}, false));
    QVERIFY(!imap->gate_open());
    const int sent = server.answered("GET", QStringLiteral("/v1/quotes"));
    // Passing false makes this an ordinary poll that obeys the gate, as the timer's does.
    imap->poll_quotes(false);
    QCOMPARE(imap->status_label()->text(), QStringLiteral("%1 members · markets closed — paused").arg(n));
    QVERIFY(probe_answered(fx_.api()));
    QCOMPARE(server.answered("GET", QStringLiteral("/v1/quotes")), sent);
    // A mistyped status answer changes nothing; a reload still polls once.
    imap->on_market_status(Json{{"markets", "closed"}});
    QVERIFY(!imap->gate_open());
    imap->reload();
    QTRY_COMPARE_WITH_TIMEOUT(server.answered("GET", QStringLiteral("/v1/quotes")), sent + 1, 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(LIVE.match(imap->status_label()->text()).hasMatch(), qPrintable(imap->status_label()->text()), 15000);

    // Clearing live shows the end-of-day moves again at once and stops the timers; the answer
    // of a poll still in flight is dropped when it lands.
    imap->poll_quotes(true);
    live_box->setChecked(false);
    QVERIFY(!find_named<QTimer>(*imap, "poll_timer")->isActive() && !find_named<QTimer>(*imap, "status_timer")->isActive());
    // The line has no date at this point, as it is written on the spot from what the panel holds;
    // only a new load brings the date back.
    QCOMPARE(imap->status_label()->text(), QStringLiteral("%1 members · EOD").arg(n));
    QCOMPARE(grid_model->cell_at(0, 0)->change_pct, eod);
    QCOMPARE(find_named<StatRibbon>(*imap, "statRibbon")->cells().last().second, QStringLiteral("EOD"));
    // The forced poll's answer, once in, paints nothing over them.
    QTRY_COMPARE_WITH_TIMEOUT(server.answered("GET", QStringLiteral("/v1/quotes")), sent + 2, 15000);
    QVERIFY(probe_answered(fx_.api()) && run_deferred_work());
    QCOMPARE(imap->status_label()->text(), QStringLiteral("%1 members · EOD").arg(n));
    QCOMPARE(grid_model->cell_at(0, 0)->change_pct, eod);
    // A reload in end-of-day mode polls nothing.
    imap->reload();
    // The trailing 2 is the first digit of the year. It tells the reloaded line from the undated
    // "members · EOD" already on show, which would otherwise end the wait before the reload had
    // landed.
    QTRY_VERIFY_WITH_TIMEOUT(imap->status_label()->text().contains(QStringLiteral(" · EOD 2")), 15000);
    QVERIFY(probe_answered(fx_.api()));
    QCOMPARE(server.answered("GET", QStringLiteral("/v1/quotes")), sent + 2);
    QCOMPARE(grid_model->cell_at(0, 0)->change_pct, eod);

    // Detaching stops the timers.
    live_box->setChecked(true);
    QVERIFY(find_named<QTimer>(*imap, "poll_timer")->isActive());
    // Live mode is not cleared first, so detaching has to stop both timers itself.
    imap->detach();
    QVERIFY(!find_named<QTimer>(*imap, "poll_timer")->isActive() && !find_named<QTimer>(*imap, "status_timer")->isActive());
}

void TestImapPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The path column both selects the requests to fault and tells the test which feed it is on.
    // Malformed data has its own message for each feed, so it is given here row group by row
    // group.
    add_fault_rows("members", {.wrong_types = "malformed member returns"}, "/v1/indices/");
    add_fault_rows("quotes", {.wrong_types = "malformed quotes"}, "/v1/quotes");
}

void TestImapPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    const bool quotes = path == QLatin1String("/v1/quotes");
    // A client of its own keeps the changed timeouts away from the one the other tests share. It
    // is declared before the panel and is therefore destroyed after it.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    ImapPanel imap(api);
    imap.resize(1500, 900);
    imap.show();
    imap.set_context(fx_.security(QStringLiteral("GSPC:INDX")), {});
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(imap.status_label()), 15000);
    const int rows = find_named<ImapModel>(imap, "grid_model")->rowCount();

    // The fault is set only once a full load has landed, so there are tiles on show whose survival
    // can be checked.
    QVERIFY(fx_.fault(path, kind));
    // Quotes are asked for only in live mode, so ticking the box is what meets a quote fault; a
    // fault on the members needs a reload.
    if (quotes)
        find_named<QCheckBox>(imap, "live_box")->setChecked(true);
    else
        imap.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(imap.status_label()->text().contains(status), qPrintable(imap.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(imap.status_label()));
    QCOMPARE(find_named<ImapModel>(imap, "grid_model")->rowCount(), rows);  // what was shown stays
    QVERIFY(find_named<QCheckBox>(imap, "live_box")->isEnabled());
    // A failed poll must not end live mode, or the feed would stay dead after the server recovers.
    if (quotes) QVERIFY(find_named<QTimer>(imap, "poll_timer")->isActive());  // the timers keep running

    QVERIFY(fx_.clear_faults());
    imap.reload();
    // Live mode is still on in the quotes case, so the reload ends in a fresh poll and the live
    // line; in the members case it ends in the end-of-day line.
    if (quotes)
        QTRY_VERIFY2_WITH_TIMEOUT(LIVE.match(imap.status_label()->text()).hasMatch(), qPrintable(imap.status_label()->text()), 15000);
    else
        QTRY_VERIFY2_WITH_TIMEOUT(imap.status_label()->text().contains(QStringLiteral(" members · EOD ")),
                                  qPrintable(imap.status_label()->text()), 15000);
    QVERIFY(!PanelFixture::error_coloured(imap.status_label()));
}

QTEST_MAIN(TestImapPanel)
#include "test_imap_panel.moc"
