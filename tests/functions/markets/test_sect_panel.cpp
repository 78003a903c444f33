// SECT against the real stand-in: the served rollup and listings (their routes' checks too),
// the bands, rail and ribbon from served shapes, "SECT OL Energy" ending on the sector's flat
// listing, the echo test that drops answers for an earlier choice, the controls, drills, a
// panel without metadata, and the stand-in's faults on each part.
#include <QtTest>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/api_client.h"
#include "functions/markets/sect_panel.h"
#include "payloads/price_payloads.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/blocks.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// Flattens each cell to "key=value", so one list comparison in ribbon() checks the cells' order,
// keys and texts together.
QStringList ribbon_values(const StatItems& items)
{
    QStringList out;
    for (const StatItem& i : items) out << i.key + QLatin1Char('=') + i.value.toString();
    return out;
}

// Band titles and stats, data rows as their tickers.
QStringList layout_of(const BoardEntries& rows)
{
    // A band prints as "[title|stat]", with nothing after the bar when it has no stat. Any other
    // entry must be a data row, since std::get throws on a different alternative.
    QStringList out;
    for (const BoardEntry& e : rows) {
        if (const auto* band = std::get_if<SectionRow>(&e))
            out << QStringLiteral("[%1|%2]").arg(band->title, band->stat.value_or(QString()));
        else
            out << std::get<BoardRow>(e).value(QStringLiteral("ticker")).toString();
    }
    return out;
}

// Whether the rollup and a listing have landed: the ribbon counts the market's names and says
// how many of them the board shows.
bool shows_both(const SectPanel& sect)
{
    // "listed" comes from the rollup and "showing" from the listing. These are two answers that
    // may land in either order, so a wait on one alone could end with the other still missing.
    return ribbon_value(sect, QStringLiteral("listed")) != MISSING_TEXT &&
           ribbon_value(sect, QStringLiteral("showing")) != MISSING_TEXT;
}

// Whether the board shows the listing of the sector the rail labels `sector`: titled after it,
// and the ribbon's total ("N of T") the number of names the rail gives that sector.
bool shows_sector(const SectPanel& sect, const QString& sector)
{
    // The title is compared in capitals while the rail keeps the served spelling, so "Energy" must
    // read "LISTINGS — ENERGY".
    if (find_named<SectionBox>(sect, "board_block")->title_text() != QStringLiteral("LISTINGS — ") + sector.toUpper())
        return false;
    // From "250 of 1238 · at limit" the first cut leaves "1238 · at limit" and the second leaves
    // "1238".
    const QString total = ribbon_value(sect, QStringLiteral("showing")).section(QStringLiteral(" of "), 1).section(QLatin1Char(' '), 0, 0);
    // Rail column 0 holds the label and column 1 the number of names. The two totals are compared
    // as text, so both places have to print the number the same way.
    const BoardModel* rail = find_named<BoardModel>(sect, "rail_model");
    for (int r = 0; r < rail->rowCount(); ++r)
        if (rail->index(r, 0).data().toString() == sector) return rail->index(r, 1).data().toString() == total;
    // A sector the rail does not list, or a rail that is still empty, gives false, so a polling
    // wait simply tries again.
    return false;
}

}  // namespace

// Qt Test runs the private slots in declaration order and feeds each test from the slot of the
// same name ending in _data. They all share one server, so a fault that one slot injects stays
// active for the next until it is cleared.
class TestSectPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // When a check fails in initTestCase, Qt Test skips the test functions, so none of them
        // runs against a server that did not start.
        QVERIFY(fx_.start());
        // The metadata is fetched once and kept, because the tests that build their own ApiClient
        // have to hand it the same document.
        const ServerProcess::Reply meta = fx_.server().call("GET", QStringLiteral("/v1/meta"), {}, fx_.token());
        QCOMPARE(meta.status, 200);
        meta_ = Json::parse(meta.body.toStdString());
        fx_.api().set_meta(meta_);
    }
    // A failed check returns from its slot at once, before the clearing at the end of
    // server_faults(), so the faults are cleared here once more.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void routes_data();
    void routes();
    void market_caps_data();
    void market_caps();
    void readers_bands_and_ribbon();
    void ribbon_data();
    void ribbon();
    void command_with_a_sector();
    void controls_and_echo();
    void without_metadata_and_unknown_market();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
    Json meta_;
};

// Each row is one GET path with the status it must give. The accepted ones go on to the body
// checks in routes().
void TestSectPanel::routes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sector");  // every row's sector ("null": none); empty: not checked
    QTest::newRow("rollup") << "/v1/markets/OL/sectors" << 200 << "";
    QTest::newRow("rollup of all") << "/v1/markets/ALL/sectors" << 200 << "";
    // A code of the wrong form is refused as invalid input with 422, while the well-formed but
    // unknown XX below gets 404.
    QTest::newRow("rollup lower case") << "/v1/markets/ol/sectors" << 422 << "";
    QTest::newRow("rollup unknown") << "/v1/markets/XX/sectors" << 404 << "";
    QTest::newRow("listings") << "/v1/markets/OL/listings?sort=ticker&limit=250" << 200 << "";
    QTest::newRow("listings of a sector") << "/v1/markets/US/listings?sector=Energy" << 200 << "Energy";
    // The query word "unclassified" asks for names whose sector is null. The "null" in the last
    // column is this test's own mark for that, not a value the server sends.
    QTest::newRow("listings unclassified") << "/v1/markets/US/listings?sector=unclassified" << 200 << "null";
    QTest::newRow("listings bad sort") << "/v1/markets/OL/listings?sort=price" << 422 << "";
    QTest::newRow("listings bad limit") << "/v1/markets/OL/listings?limit=100" << 422 << "";
    // 1e999 is too large for a double and becomes infinity where it is parsed as one. It has to
    // end as a 422 like any other bad limit.
    QTest::newRow("listings limit inf") << "/v1/markets/OL/listings?limit=1e999" << 422 << "";
    QTest::newRow("listings code with a quote") << "/v1/markets/O%27L/listings" << 422 << "";
}

void TestSectPanel::routes()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, sector);
    const ServerProcess::Reply reply = fx_.server().call("GET", path, {}, fx_.token());
    QCOMPARE(reply.status, status);
    // The same path without the token must give 401 whatever it gave with it, so the token is
    // checked before the market code and the query are judged.
    QCOMPARE(fx_.server().call("GET", path).status, 401);
    // nlohmann's parse throws on malformed text, so error answers have to be JSON too, including
    // the 404.
    const Json a = Json::parse(reply.body.toStdString());
    if (status == 422) QVERIFY(a.contains("detail"));
    if (status != 200) return;
    // Both kinds of route share this function, and the path decides which reader and checks apply.
    // The rollup branch returns before the listing checks.
    if (path.contains(QLatin1String("/sectors"))) {
        const SectorRollupPayload r = read_sector_rollup(a);
        QVERIFY(*r.names > 0 && !r.sectors.isEmpty());
        qint64 sum = 0;
        double weight = 0;
        for (const SectorEntry& e : r.sectors) {
            sum += *e.names;
            weight += *e.weight_pct;
        }
        // The names of the sectors, with the one for names without a sector, must add up to the
        // market's total, so no name is left out or counted in two sectors.
        QCOMPARE(sum, *r.names);
        // The weights are rounded shares of one whole, so their sum is held to 100 within a tenth
        // instead of exactly.
        QVERIFY(std::abs(weight - 100.0) < 0.1);
        return;
    }
    const ListingsPayload l = read_listings(a);
    QVERIFY(!l.rows.isEmpty());
    // count is the number of rows in this answer and total the number that match, so total may be
    // larger when the limit cuts the list, but never smaller.
    QCOMPARE(*l.count, qint64(l.rows.size()));
    QVERIFY(*l.total >= *l.count);
    for (const ListingRow& row : l.rows) {
        if (sector == QLatin1String("null")) QVERIFY(!row.sector);
        else if (!sector.isEmpty()) QCOMPARE(*row.sector, sector);
    }
    // The sort is taken from the answer, not from the path, so rows that ask for no sort are
    // checked only if the server reports ticker order. Neighbours may be equal, because one ticker
    // can occur more than once.
    if (l.sort == QLatin1String("ticker"))
        for (int i = 1; i < l.rows.size(); ++i) QVERIFY(l.rows[i - 1].ticker <= l.rows[i].ticker);
}

// No range is wider than a factor of four (0.3 to 1.2), so a cap that is wrong by ten or more, as
// from a mixed-up unit, cannot stay inside its range.
void TestSectPanel::market_caps_data()
{
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QString>("ticker");
    QTest::addColumn<double>("low");  // billions of dollars
    QTest::addColumn<double>("high");
    QTest::newRow("Equinor") << "OL" << "EQNR" << 50.0 << 110.0;
    QTest::newRow("a small Oslo line") << "OL" << "KIT" << 0.3 << 1.2;
    QTest::newRow("Apple") << "US" << "AAPL" << 2000.0 << 4500.0;
    // The same range as the Oslo line: both lines stand for the whole company in dollars, whatever
    // currency or exchange they trade in.
    QTest::newRow("Equinor's receipt") << "US" << "EQNR" << 50.0 << 110.0;
    QTest::newRow("SAP") << "XETRA" << "SAP" << 150.0 << 400.0;
    // Prices wander within about 0.5 to 1.8 times their level, so a cap does too.
    QTest::newRow("Shell in London") << "LSE" << "SHEL" << 130.0 << 420.0;
}

void TestSectPanel::market_caps()
{
    QFETCH(QString, exchange);
    QFETCH(QString, ticker);
    QFETCH(double, low);
    QFETCH(double, high);
    // The ticker has to be among the 250 rows this query returns. One beyond the limit would fail
    // the lookup below just like a missing one.
    const ServerProcess::Reply reply = fx_.server().call(
        "GET", QStringLiteral("/v1/markets/%1/listings?sort=ticker&limit=250").arg(exchange), {}, fx_.token());
    QCOMPARE(reply.status, 200);
    const ListingsPayload l = read_listings(Json::parse(reply.body.toStdString()));
    const auto row = std::find_if(l.rows.cbegin(), l.rows.cend(), [&](const ListingRow& r) { return r.ticker == ticker; });
    // The end check comes first, because the iterator may be dereferenced only when the ticker was
    // found. The cap itself is optional as well.
    QVERIFY(row != l.rows.cend() && row->market_cap_usd);
    const double billions = *row->market_cap_usd / 1e9;
    QVERIFY2(billions >= low && billions <= high, qPrintable(QString::number(billions)));
    // A dollar line's cap is the one its metrics snapshot reports.
    if (row->currency != QLatin1String("USD")) return;
    const std::optional<SecuritySummary> security = fx_.security(ticker + QLatin1Char(':') + exchange);
    QVERIFY(security);
    const ServerProcess::Reply metrics = fx_.server().call(
        "GET", QStringLiteral("/v1/securities/%1/metrics").arg(*security->id()), {}, fx_.token());
    QCOMPARE(metrics.status, 200);
    const std::optional<double> cap = read_metrics(Json::parse(metrics.body.toStdString())).metric(QStringLiteral("market_cap"));
    QVERIFY(cap);
    // Compared as a ratio, so one tolerance suits every size: 100.5 against 100 billion differs by
    // 0.005 and passes, 102 by 0.02 and fails.
    QVERIFY2(std::abs(*cap / *row->market_cap_usd - 1.0) < 0.01, qPrintable(QStringLiteral("%1 vs %2").arg(*cap).arg(*row->market_cap_usd)));
}

void TestSectPanel::readers_bands_and_ribbon()
{
    // Numbers arrive here both as JSON numbers and as strings, with an infinite one, a word and
    // absent fields among them. The reader has to take the usable ones and keep all three sectors.
    const SectorRollupPayload rollup = read_sector_rollup(Json::parse(R"({"exchange": "XX", "names": "12",
        "cross_listing_dedup": "no", "sectors": [
        {"sector": "Energy", "names": 5, "weight_pct": "60", "change_pct": "1e999"},
        {"sector": "Financials", "names": 4, "weight_pct": 30, "change_pct": -1},
        {"sector": null, "names": 3, "weight_pct": 10, "advancing": "x"}]})"));
    QCOMPARE(rollup.sectors.size(), 3);
    QVERIFY(!rollup.sectors[0].change_pct);  // non-finite reads as missing
    QVERIFY(!rollup.sectors[2].sector);
    // A count that cannot be read becomes 0, whereas the unreadable change_pct above becomes a
    // missing value.
    QCOMPARE(rollup.sectors[2].advancing, 0);
    QVERIFY(rollup.cross_listing_dedup);  // only a literal false clears it

    // U1 is served first but belongs to no sector, so its band waits for the rollup's order.
    // Financials averages "2" and -1 to +0.50%. Neither Materials row has a usable move, so that
    // band shows its count alone, and it comes last because the rollup lacks the sector.
    const ListingsPayload listing = read_listings(Json::parse(R"({"sort": "market_cap", "limit": 250, "rows": [
        {"ticker": "U1", "exchange": "XX", "sector": null, "change_pct": 1},
        {"ticker": "F1", "exchange": "XX", "sector": "Financials", "change_pct": "2"},
        {"ticker": "M1", "exchange": "XX", "sector": "Materials", "change_pct": "nan"},
        {"ticker": "BRK.B", "exchange": "XX", "sector": "Financials", "change_pct": -1, "industry": null},
        {"ticker": "BAD ONE", "exchange": "XX", "sector": "Materials"}]})"));
    // Rollup order (Energy has no rows here: no band), then sectors it lacks.
    QCOMPARE(layout_of(sect_rows(listing, &rollup, true)),
             (QStringList{"[Financials|2 · +0.50%]", "F1", "BRK.B", "[Unclassified|1 · +1.00%]", "U1", "[Materials|2]", "M1",
                          "BAD ONE"}));
    // The entries run band, F1, BRK.B, band, U1, band, so index 0 is the Financials band and index
    // 5 the Materials one.
    const BoardEntries banded = sect_rows(listing, &rollup, true);
    QCOMPARE(std::get<SectionRow>(banded[0]).stat_colour, std::optional<QString>(UP_GREEN));
    QVERIFY(!std::get<SectionRow>(banded[5]).stat_colour);  // no moves: the default stat colour
    // With false as the last argument there are no bands and the rows keep the served order, so an
    // index here is also the position in the JSON.
    const BoardEntries flat = sect_rows(listing, &rollup, false);
    QCOMPARE(layout_of(flat), (QStringList{"U1", "F1", "M1", "BRK.B", "BAD ONE"}));
    // The dot in BRK.B is allowed in a symbol. The space in "BAD ONE" is not, so that row gets no
    // command key at all instead of a command that could not be read.
    QCOMPARE(std::get<BoardRow>(flat[3]).value(QStringLiteral("command")).toString(), QStringLiteral("BRK.B:XX DES"));
    QCOMPARE(std::get<BoardRow>(flat[3]).value(QStringLiteral("industry")).toString(), MISSING_TEXT);
    QVERIFY(!std::get<BoardRow>(flat[4]).contains(QStringLiteral("command")));

    // The rail keeps the rollup's order, so index 2 is the null sector. Its unreadable advancing
    // count and absent declining count both print as 0.
    const BoardEntries rail = sect_rail_rows(rollup);
    QCOMPARE(std::get<BoardRow>(rail[2]).value(QStringLiteral("sector")).toString(), UNCLASSIFIED_LABEL);
    QCOMPARE(std::get<BoardRow>(rail[2]).value(QStringLiteral("adv_dec")).toString(), QStringLiteral("0/0"));
    // Digits are grouped in threes from the right, so the first group may be shorter: 1 238 and 1
    // 234 567.
    QCOMPARE(blank_thousands(1238), QStringLiteral("1 238"));
    QCOMPARE(blank_thousands(1234567), QStringLiteral("1 234 567"));
}

void TestSectPanel::ribbon_data()
{
    QTest::addColumn<QString>("rollup");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QStringList>("cells");
    // Empty JSON texts stand for answers that have not landed. The market is still shown because
    // it is passed in separately.
    QTest::newRow("nothing yet") << "" << ""
                                 << QStringList{"market=OL", "listed=—", "classified=—", "sectors=—", "market cap=—",
                                                "largest=—", "best 1D=—", "worst 1D=—", "showing=—"};
    // The null sector is left out although its +9 would win: it is neither best nor largest, and
    // the sectors number 4, not 5. Energy and Utilities tie at +1, Banks and Alpha at -2, and the
    // later one wins each time. 1164/1238 is 94%, and 250 rows with a limit of 250 add "at limit".
    QTest::newRow("ties and at limit")
        << R"({"exchange": "OL", "names": 1238, "classified": 1164, "market_cap_usd": "2500000000", "sectors": [
              {"sector": null, "change_pct": 9},
              {"sector": "Energy", "change_pct": 1}, {"sector": "Utilities", "change_pct": 1},
              {"sector": "Banks", "change_pct": -2}, {"sector": "Alpha", "change_pct": -2}]})"
        << R"({"sort": "market_cap", "limit": 250, "count": 250, "total": 1238, "rows": []})"
        << QStringList{"market=OL", "listed=1 238", "classified=1164/1238 (94%)", "sectors=4", "market cap=$2.50B",
                       "largest=Energy", "best 1D=Utilities +1.00%", "worst 1D=Alpha -2.00%", "showing=250 of 1238 · at limit"};
    // With no names the classified share would divide by zero, so it prints the missing mark.
    // Three rows under a limit of 500 carry no "at limit".
    QTest::newRow("no names")
        << R"({"exchange": "OL", "names": 0, "classified": 0, "sectors": []})"
        << R"({"sort": "ticker", "limit": 500, "count": 3, "total": 3, "rows": []})"
        << QStringList{"market=OL", "listed=0", "classified=—", "sectors=0", "market cap=—", "largest=—", "best 1D=—",
                       "worst 1D=—", "showing=3 of 3"};
}

void TestSectPanel::ribbon()
{
    QFETCH(QString, rollup);
    QFETCH(QString, listing);
    QFETCH(QStringList, cells);
    // An empty text is not valid JSON and must not reach the parser. It becomes an empty optional,
    // then a null pointer in the call below.
    const std::optional<SectorRollupPayload> r =
        rollup.isEmpty() ? std::nullopt : std::optional(read_sector_rollup(Json::parse(rollup.toStdString())));
    const std::optional<ListingsPayload> l =
        listing.isEmpty() ? std::nullopt : std::optional(read_listings(Json::parse(listing.toStdString())));
    QCOMPARE(ribbon_values(sect_ribbon(r ? &*r : nullptr, l ? &*l : nullptr, QStringLiteral("OL"))), cells);
}

void TestSectPanel::command_with_a_sector()
{
    // Command text arrives upper-cased: the rollup's arrival picks "Energy" and reads it again.
    auto sect = fx_.open<SectPanel>(QString(), {.args = {QStringLiteral("OL"), QStringLiteral("ENERGY")}, .size = {1500, 900}});
    // Everything below dereferences the panel, so a failed open has to end the test here.
    QVERIFY(sect);
    BoardModel* board_model = find_named<BoardModel>(*sect, "board_model");
    QTableView* rail_view = find_named<QTableView>(*sect, "rail_view");
    // The market is read from the arguments while opening, so the box and the title are right
    // before any answer has landed.
    QCOMPARE(find_named<QComboBox>(*sect, "market_box")->currentText(), QStringLiteral("OL"));
    QCOMPARE(sect->display_title(), QStringLiteral("SECT OL"));
    // Both conditions are needed: shows_both() alone would already hold for the listing read
    // before "ENERGY" was matched to the rollup's spelling.
    QVERIFY(fx_.wait_painted(*sect, [&] { return shows_both(*sect) && shows_sector(*sect, QStringLiteral("Energy")); }));
    QCOMPARE(find_named<QComboBox>(*sect, "sector_box")->currentText(), QStringLiteral("Energy"));
    QCOMPARE(find_named<SectionBox>(*sect, "board_block")->title_text(), QStringLiteral("LISTINGS — ENERGY"));
    for (int r = 0; r < board_model->rowCount(); ++r) QVERIFY(!board_model->is_section(r));  // flat
    // The pattern is anchored at both ends, so an error piece appended to the status would fail
    // it.
    const QString status = sect->status_label()->text();
    QVERIFY2(status.contains(QRegularExpression(QStringLiteral(R"(^OL · \d+ listed names$)"))), qPrintable(status));
    QVERIFY(!PanelFixture::error_coloured(sect->status_label()));
    QCOMPARE(find_named<StatRibbon>(*sect, "statRibbon")->cells().size(), 9);

    QSignalSpy spy(sect.get(), &Panel::command_requested);
    // The view's signal is emitted directly, which runs the panel's handler without depending on
    // where the row is painted.
    emit find_named<QTableView>(*sect, "board_view")->doubleClicked(board_model->index(0, 0));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), board_model->index(0, 0).data().toString() + QStringLiteral(":OL DES"));
    // Where the user sees the rail against the board, in the panel's own coordinates.
    const QTableView* board_view = find_named<QTableView>(*sect, "board_view");
    // A widget's own position is relative to its parent, so both views are mapped to the panel
    // before they are compared.
    const auto placed = [&](const QWidget* w) { return QRect(w->mapTo(sect.get(), QPoint()), w->size()); };
    // Beside means wholly to the right of the board and starting above its lower edge. The second
    // part rules out a rail that has wrapped underneath.
    const auto rail_beside = [&] {
        const QRect rail = placed(rail_view), board = placed(board_view);
        return rail.left() > board.right() && rail.top() < board.bottom();
    };
    const auto rail_above = [&] { return placed(rail_view).bottom() < placed(board_view).top(); };
    QVERIFY(rail_beside());
    QVERIFY(fx_.grab_to_artifact(*sect, QStringLiteral("sect_panel")));

    // In a half-width dock the rail moves above the board, whole, instead of being squeezed.
    sect->resize(PanelFixture::HALF_WIDTH, 900);
    // The new arrangement may take a few turns of the event loop after the resize, so it is polled
    // for instead of checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(rail_above(), 5000);
    // The header's length is the sum of its column widths, so a view at least that wide shows them
    // without sideways scrolling.
    QTRY_VERIFY_WITH_TIMEOUT(rail_view->isVisible() &&
                                 rail_view->width() >= rail_view->horizontalHeader()->length(),
                             5000);
    sect->resize(1500, 900);
    QTRY_VERIFY_WITH_TIMEOUT(rail_beside(), 5000);
}

void TestSectPanel::controls_and_echo()
{
    auto sect = fx_.open<SectPanel>(QString(), {.args = {QStringLiteral("US")}, .size = {1500, 900}});
    QVERIFY(sect);
    BoardModel* board_model = find_named<BoardModel>(*sect, "board_model");
    BoardModel* rail_model = find_named<BoardModel>(*sect, "rail_model");
    QTRY_VERIFY_WITH_TIMEOUT(shows_both(*sect), 15000);
    // The whole exchange in sector bands, the first band the rollup's largest sector with rows.
    QVERIFY(board_model->is_section(0));
    // The title carries a sector only when one is chosen. Here it has to be the bare word.
    QCOMPARE(find_named<SectionBox>(*sect, "board_block")->title_text(), QStringLiteral("LISTINGS"));
    // Double-clicking the rail's Unclassified row filters to the names without a sector.
    int unclassified = -1;
    // The position of the Unclassified row depends on the served data, so it is looked up by
    // label.
    for (int r = 0; r < rail_model->rowCount(); ++r)
        if (rail_model->index(r, 0).data().toString() == UNCLASSIFIED_LABEL) unclassified = r;
    QVERIFY(unclassified >= 0);
    // generation() counts loads. Keeping its value lets the checks below tell a re-read of the
    // listing from a full load.
    const int generation = sect->generation();
    // The click lands in column 1, not on the label, so the handler has to take the sector from
    // the row and not from the cell clicked.
    emit find_named<QTableView>(*sect, "rail_view")->doubleClicked(rail_model->index(unclassified, 1));
    QCOMPARE(find_named<QComboBox>(*sect, "sector_box")->currentText(), UNCLASSIFIED_LABEL);
    QTRY_VERIFY_WITH_TIMEOUT(shows_sector(*sect, UNCLASSIFIED_LABEL), 15000);
    QCOMPARE(sect->generation(), generation);  // a re-read, not a new load
    // Column 2 prints the missing mark for a name without a sector, which shows that the rows
    // themselves have changed along with the title.
    QCOMPARE(board_model->index(0, 2).data().toString(), MISSING_TEXT);

    // Sort and limit re-read; an answer still in flight for the earlier choice is dropped.
    find_named<QComboBox>(*sect, "sort_box")->setCurrentText(QStringLiteral("ticker"));
    // This follows the sort change without returning to the event loop, so the answer for the
    // ticker order with the old limit cannot have been handled yet. Only the answer to both
    // choices may fill the board.
    find_named<QComboBox>(*sect, "top_box")->setCurrentText(QStringLiteral("500"));
    // The board in ticker order, as many rows as the new limit lets through.
    const auto by_ticker_to_500 = [&] {
        // While the cell shows the missing mark, toInt() gives 0, and an empty board would then
        // pass this test. The row count check after the wait rules that out.
        const int total = ribbon_value(*sect, QStringLiteral("showing")).section(QStringLiteral(" of "), 1).section(QLatin1Char(' '), 0, 0).toInt();
        // A total of 1238 asks for 500 rows and one of 40 for 40. Rows can be counted directly
        // because a single sector is shown without band rows.
        if (board_model->rowCount() != std::min(total, 500)) return false;
        for (int r = 1; r < board_model->rowCount(); ++r)
            if (board_model->index(r - 1, 0).data().toString() > board_model->index(r, 0).data().toString()) return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(by_ticker_to_500(), 15000);
    QVERIFY(board_model->rowCount() > 1);

    // A new market goes back to every sector and loads again.
    find_named<QComboBox>(*sect, "market_box")->setCurrentText(QStringLiteral("ALL"));
    QCOMPARE(find_named<QComboBox>(*sect, "sector_box")->currentText(), ALL_SECTORS);
    // Changing the market also resets the sector box, yet the two together must count as one load,
    // not two.
    QCOMPARE(sect->generation(), generation + 1);
    QTRY_VERIFY2_WITH_TIMEOUT(sect->status_label()->text().startsWith(QStringLiteral("ALL · ")),
                              qPrintable(sect->status_label()->text()), 15000);
    // The rollup of all markets must not bring up the warning about names counted twice.
    QVERIFY(!sect->status_label()->text().contains(QLatin1String("counted twice")));
}

void TestSectPanel::without_metadata_and_unknown_market()
{
    // The lower-case argument is raised to XX. That is well-formed, so the server answers 404 for
    // an unknown market and not 422.
    auto sect = fx_.open<SectPanel>(QString(), {.args = {QStringLiteral("xx")}, .size = {1000, 700}});
    QVERIFY(sect);
    QCOMPARE(find_named<QComboBox>(*sect, "market_box")->currentText(), QStringLiteral("XX"));
    QTRY_VERIFY_WITH_TIMEOUT(sect->status_label()->text().contains(QLatin1String("404: ")), 15000);
    QVERIFY(PanelFixture::error_coloured(sect->status_label()));

    // Without metadata there is no market to read; its arrival fills the combo and loads.
    ApiClient bare(fx_.server().base_url(), fx_.token());
    // Declared after its client, so it is destroyed first and does not outlive the client it was
    // built on.
    SectPanel empty(bare);
    QComboBox* market_box = find_named<QComboBox>(empty, "market_box");
    empty.set_context(std::nullopt, {});
    // Missing metadata is a state to wait out, not a failure, so the text must not be in the error
    // colour.
    QCOMPARE(empty.status_label()->text(), QStringLiteral("no markets in /v1/meta yet — reload later"));
    QVERIFY(!PanelFixture::error_coloured(empty.status_label()));
    QCOMPARE(empty.display_title(), QStringLiteral("SECT"));
    QCOMPARE(market_box->count(), 0);
    // No reload follows: setting the metadata has to fill the box at once and start the load that
    // the wait below looks for.
    bare.set_meta(meta_);
    QCOMPARE(market_box->itemText(market_box->count() - 1), ALL_MARKETS);
    QTRY_VERIFY_WITH_TIMEOUT(shows_both(empty), 15000);
}

// The listings pieces begin with " · ", so they match only behind an earlier piece: a failed
// listing must not remove the rollup's part of the status.
void TestSectPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");  // a piece of the status text
    const QString sectors = QStringLiteral("/v1/markets/OL/sectors");
    const QString listings = QStringLiteral("/v1/markets/OL/listings");
    add_fault_rows("rollup", {.wrong_types = "sectors: malformed sector rollup", .lead = "sectors: "}, sectors);
    QTest::newRow("listings 500") << listings << "500" << " · listings: 500: injected fault";
    QTest::newRow("listings stall") << listings << "stall" << " · listings: network: timeout";
    QTest::newRow("listings wrong types") << listings << "wrong_types" << " · listings: malformed listing board";
}

void TestSectPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    ApiClient api(fx_.server().base_url(), fx_.token());
    // Shortened so that a stalled answer ends as a timeout well before the 15-second waits below
    // run out.
    api.set_timeouts_for_testing(3.0, 2.0);
    api.set_meta(meta_);
    SectPanel sect(api);
    QComboBox* sort_box = find_named<QComboBox>(sect, "sort_box");
    sect.resize(1500, 900);
    sect.show();
    sect.set_context(std::nullopt, {QStringLiteral("OL")});
    // A complete load comes first, so the fault meets a panel that already shows data.
    QTRY_VERIFY_WITH_TIMEOUT(shows_both(sect), 15000);

    // The fault stays on this path until it is cleared, so the re-reads further down fail as well.
    QVERIFY(fx_.fault(path, kind));
    sect.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(sect.status_label()->text().contains(status), qPrintable(sect.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(sect.status_label()));
    // A failed part must leave the controls enabled, or the user could not choose something else.
    QVERIFY(sort_box->isEnabled() && find_named<QComboBox>(sect, "market_box")->isEnabled() && find_named<QComboBox>(sect, "sector_box")->isEnabled());
    if (path.endsWith(QLatin1String("listings"))) {
        // Re-reads that fail again leave one listings piece.
        sort_box->setCurrentText(QStringLiteral("turnover"));
        sort_box->setCurrentText(QStringLiteral("ticker"));
        // Each failed re-read has to replace the listings piece. If the pieces were appended, the
        // count would grow past 1 and the wait would run out.
        QTRY_VERIFY_WITH_TIMEOUT(sect.status_label()->text().count(QLatin1String("listings: ")) == 1, 15000);
    }

    QVERIFY(fx_.clear_faults());
    sect.reload();
    // Data alone is not enough, because the rollup or listing from before the fault may still be
    // shown. The error colour has to be gone too.
    QTRY_VERIFY2_WITH_TIMEOUT(shows_both(sect) && !PanelFixture::error_coloured(sect.status_label()),
                              qPrintable(sect.status_label()->text()), 15000);
    QVERIFY2(sect.status_label()->text().startsWith(QStringLiteral("OL · ")), qPrintable(sect.status_label()->text()));
    QVERIFY(find_named<BoardModel>(sect, "board_model")->rowCount() > 0);
}

// The class is declared in this source file, so the moc output has to be included after it to
// supply its meta-object code.
QTEST_MAIN(TestSectPanel)
#include "test_sect_panel.moc"
