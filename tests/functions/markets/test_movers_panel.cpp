// MOV and MRR against the real stand-in: the member-returns route (its checks and ranking),
// the reader over malformed answers, the leaders/laggards split, sector rail and ribbon from
// served shapes, the window argument and combo, drills, export, and the stand-in's faults.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "core/api_client.h"
#include "functions/markets/movers_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "core/formatters.h"
#include "widgets/value_bar_delegate.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// Polishing comes first so that a colour from a style sheet is already in the palette when it is
// compared with DOWN_RED.
bool error_coloured(QLabel* label)
{
    label->ensurePolished();
    return label->palette().color(label->foregroundRole()) == QColor(DOWN_RED);
}

// An answer of `with_return` members M1.. ranked by falling returns, then `without` members
// without one; weights 0.01 each unless `weighted` is false.
IndexMemberReturns answer_of(int with_return, int without = 0, bool weighted = true)
{
    Json rows = Json::array();
    for (int i = 1; i <= with_return + without; ++i) {
        // Odd members are Energy and even ones Banks, so M1 and M3 share a sector. Each has a
        // security_id, without which movers_rows gives no command.
        Json r = {{"ticker", "M" + std::to_string(i)}, {"exchange", "OL"}, {"name", "Member"},
                  {"sector", i % 2 ? "Energy" : "Banks"}, {"currency", "NOK"}, {"security_id", 1000 + i}};
        // The change is 10 - i: M1 has 9, M10 has 0 and M15 has -5. The rows are therefore already
        // in falling order, as the route serves them.
        r["change_pct"] = i <= with_return ? Json(10.0 - i) : Json(nullptr);
        r["weight"] = weighted ? Json(0.01) : Json(nullptr);
        rows.push_back(r);
    }
    // The member counts are left out of this answer on purpose of the ribbon checks: a text such
    // as "3/4 with data" then has to come from the rows.
    return read_index_member_returns(Json{{"returns", rows}, {"start", "2026-11-27"}, {"end", "2026-12-24"}});
}

// Entries that are not a BoardRow are skipped. A key the row lacks gives an empty string, so the
// list keeps one element for each row and missing values can be compared by position.
QStringList column(const BoardEntries& rows, const QString& key)
{
    QStringList out;
    for (const BoardEntry& e : rows)
        if (const auto* r = std::get_if<BoardRow>(&e)) out << r->value(key).toString();
    return out;
}

// Returns the first match. The marker for a missing key differs from a dash, so a cell that is not
// there cannot pass for one without a value.
QString ribbon_value(const StatItems& items, const QString& key)
{
    for (const StatItem& i : items)
        if (i.key == key) return i.value.toString();
    return QStringLiteral("<absent>");
}

QString ribbon_colour(const StatItems& items, const QString& key)
{
    for (const StatItem& i : items)
        if (i.key == key) return i.colour;
    return QStringLiteral("<absent>");
}

}  // namespace

// One server process serves the whole class, and faults set in it last until they are cleared.
// server_faults therefore clears its own, and cleanupTestCase does so once more at the end.
class TestMoversPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void route_checks_data();
    void route_checks();
    void route_ranks_members();
    void reader_reads_malformed_as_missing_data();
    void reader_reads_malformed_as_missing();
    void split_data();
    void split();
    void sectors_and_ribbon();
    void mov_loads_an_index();
    void mrr_window_argument();
    void server_faults_data();
    void server_faults();

private:
    // Any status but 200 gives a null Json. The function cannot use QCOMPARE itself, since that
    // macro returns without a value on failure; the callers' checks on the content have to notice
    // it.
    Json get(const QString& path)
    {
        const ServerProcess::Reply r = fx_.server().call("GET", path, {}, fx_.token());
        return r.status == 200 ? Json::parse(r.body.toStdString()) : Json();
    }
    PanelFixture fx_;
};

void TestMoversPanel::route_checks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("1w") << "/v1/indices/9004/returns?window=1w" << 200;
    QTest::newRow("ytd") << "/v1/indices/9001/returns?window=ytd" << 200;
    QTest::newRow("unknown window") << "/v1/indices/9004/returns?window=2w" << 422;
    // Window names are lower case in the route, while the panel's combo shows them in capitals, so
    // the panel has to convert the name before it asks.
    QTest::newRow("upper-case window") << "/v1/indices/9004/returns?window=1D" << 422;
    // 1001 is a well-formed id that belongs to a stock, so the answer is 404 and not the 422 of a
    // bad window.
    QTest::newRow("a stock") << "/v1/indices/1001/returns?window=1d" << 404;
    QTest::newRow("not an id") << "/v1/indices/abc/returns" << 404;
    // The number does not fit into 64 bits. It has to end as an unknown index and not as a server
    // error.
    QTest::newRow("unknown id") << "/v1/indices/99999999999999999999/returns" << 404;
}

void TestMoversPanel::route_checks()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QCOMPARE(fx_.server().call("GET", path, {}, fx_.token()).status, status);
    // Without a token the answer is 401 for the bad paths too, so the token is checked before the
    // window or the id.
    QCOMPARE(fx_.server().call("GET", path).status, 401);
}

void TestMoversPanel::route_ranks_members()
{
    const Json osebx = get(QStringLiteral("/v1/indices/9004/returns?window=1m"));
    const IndexMemberReturns a = read_index_member_returns(osebx);
    QCOMPARE(a.returns.size(), 28);
    QCOMPARE(a.members, 28);
    // One member of the 28 has no return; it is the one checked as the last row below.
    QCOMPARE(a.with_data, 27);
    // The dates are compared as text, which gives the right order for the year-month-day form.
    QVERIFY(!a.start.isEmpty() && a.start < a.end);
    double weights = 0;
    for (int i = 0; i < a.returns.size(); ++i) {
        const IndexMemberRow& r = a.returns.at(i);
        QVERIFY(r.weight);
        weights += *r.weight;
        // A pair is compared when its second member has a change. Members without one rank last,
        // so the first then has one too, and the step from the last priced member to the unpriced
        // one is left out.
        if (i + 1 < a.returns.size() && a.returns.at(i + 1).change_pct) QVERIFY(*r.change_pct >= *a.returns.at(i + 1).change_pct);
        // A member with a security_id is resolved and must bring all its market data. One without
        // an id is held to its weight alone.
        if (r.security_id) QVERIFY(r.change_pct && r.last && !r.sector.isEmpty() && r.market_cap_usd);
    }
    // Weights are fractions of 1, not percentages. The tolerance leaves room for rounding in the
    // served values.
    QVERIFY(std::abs(weights - 1.0) < 1e-4);
    // The member outside the stored markets ranks last, weighted but unpriced.
    QCOMPARE(a.returns.last().ticker, QStringLiteral("BORR"));
    QVERIFY(!a.returns.last().change_pct && !a.returns.last().security_id);
    // The same answer on every call; another window measures from another close.
    QCOMPARE(get(QStringLiteral("/v1/indices/9004/returns?window=1m")), osebx);
    // A shorter window starts later, so the start of 1w must lie after that of 1m.
    QVERIFY(read_index_member_returns(get(QStringLiteral("/v1/indices/9004/returns?window=1w"))).start > a.start);

    // A price-weighted average publishes no weights; an index without kept members is empty.
    for (const IndexMemberRow& r : read_index_member_returns(get(QStringLiteral("/v1/indices/9003/returns"))).returns)
        QVERIFY(!r.weight);
    // This answer has no members, and the reader must turn it into an empty list and a count of 0.
    const IndexMemberReturns none = read_index_member_returns(get(QStringLiteral("/v1/indices/9009/returns")));
    QVERIFY(none.returns.isEmpty());
    QCOMPARE(none.members, 0);
}

// The two flags say whether change_pct and security_id should survive the reading. Each row
// damages or varies both fields at once, and the member itself has to remain.
void TestMoversPanel::reader_reads_malformed_as_missing_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("change");
    QTest::addColumn<bool>("id");
    QTest::newRow("numbers") << R"({"change_pct": 1.5, "security_id": 7})" << true << true;
    // Numbers sent as text are accepted for both fields, so text alone is no reason to drop a
    // value.
    QTest::newRow("decimal text") << R"({"change_pct": "1.16", "security_id": "7"})" << true << true;
    QTest::newRow("nulls") << R"({"change_pct": null, "security_id": null})" << false << false;
    // An id must be whole, so 1.5 is dropped and not cut to 1; the text "inf" parses as a number
    // but is not finite.
    QTest::newRow("text inf") << R"({"change_pct": "inf", "security_id": 1.5})" << false << false;
    // 1e300 is a finite double but far beyond any integer type, so it must be refused before it is
    // converted. "1e999" does not even fit a double.
    QTest::newRow("huge") << R"({"change_pct": "1e999", "security_id": 1e300})" << false << false;
    // A JSON true must not slip through as the id 1.
    QTest::newRow("nan text") << R"({"change_pct": "nan", "security_id": true})" << false << false;
    QTest::newRow("wrong types") << R"({"change_pct": [1], "security_id": {"a": 1}, "ticker": 5, "sector": 3})" << false << false;
}

void TestMoversPanel::reader_reads_malformed_as_missing()
{
    QFETCH(QString, member);
    QFETCH(bool, change);
    QFETCH(bool, id);
    const Json row = Json::parse(member.toStdString());
    // The 5 and the null are no objects and are skipped, which leaves one member. With "coverage"
    // as text instead of an object, both counts stay at zero.
    const IndexMemberReturns a = read_index_member_returns(Json{{"returns", Json::array({row, 5, nullptr})}, {"coverage", "x"}});
    QCOMPARE(a.returns.size(), 1);
    QCOMPARE(a.returns.front().change_pct.has_value(), change);
    QCOMPARE(a.returns.front().security_id.has_value(), id);
    QVERIFY(!a.with_data && !a.members);
    const BoardEntries rows = movers_rows(a);
    QCOMPARE(column(rows, QStringLiteral("command")), QStringList{QString()});  // no ticker: no drill
    // An answer whose root is an array instead of an object reads as empty and does not throw.
    QVERIFY(read_index_member_returns(Json::array()).returns.isEmpty());

    // A class share keeps its "."; a ticker that holds a blank or an unresolved member drills nowhere.
    const IndexMemberReturns drills = read_index_member_returns(Json::parse(R"({"returns": [
        {"ticker": "BRK.B", "exchange": "US", "security_id": 1},
        {"ticker": "A B", "exchange": "US", "security_id": 2},
        {"ticker": "AAPL", "exchange": "US", "security_id": null}]})"));
    QCOMPARE(column(movers_rows(drills), QStringLiteral("command")),
             (QStringList{QStringLiteral("BRK.B:US DES"), QString(), QString()}));
}

void TestMoversPanel::split_data()
{
    QTest::addColumn<int>("with_return");
    QTest::addColumn<QStringList>("leaders");
    QTest::addColumn<QStringList>("laggards");
    // The leaders take the first ten and the laggards the five that remain, worst first, so nobody
    // stands on both boards.
    QTest::newRow("15") << 15 << QStringList{"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9", "M10"}
                        << QStringList{"M15", "M14", "M13", "M12", "M11"};
    // Up to ten priced members all fit among the leaders, and the laggards stay empty.
    QTest::newRow("8") << 8 << QStringList{"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8"} << QStringList{};
    // Both boards are full at ten. M11 to M17 lie in the middle and appear on neither.
    QTest::newRow("27") << 27 << QStringList{"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9", "M10"}
                        << QStringList{"M27", "M26", "M25", "M24", "M23", "M22", "M21", "M20", "M19", "M18"};
}

void TestMoversPanel::split()
{
    QFETCH(int, with_return);
    QFETCH(QStringList, leaders);
    QFETCH(QStringList, laggards);
    // Three members without a return follow the priced ones. They must not reach either board,
    // although they come last in the ranking from which the laggards are taken.
    const auto [top, bottom] = movers_split(movers_rows(answer_of(with_return, 3)));
    QCOMPARE(column(top, QStringLiteral("ticker")), leaders);
    QCOMPARE(column(bottom, QStringLiteral("ticker")), laggards);
    QStringList ranks;
    for (int i = 1; i <= laggards.size(); ++i) ranks << QString::number(i);
    // Laggards are numbered afresh from 1 for the worst. With 15 members, M15 shows 1 and not its
    // place in the whole ranking.
    QCOMPARE(column(bottom, QStringLiteral("rank")), ranks);
}

void TestMoversPanel::sectors_and_ribbon()
{
    // 3 members with returns 9, 8, 7 and one without; weights 1 % each.
    IndexMemberReturns a = answer_of(3, 1);
    BoardEntries rows = movers_rows(a);
    // The member without a return still gets a rank, here 4, because movers_rows numbers the whole
    // answer.
    QCOMPARE(column(rows, QStringLiteral("rank")), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(column(rows, QStringLiteral("command")).front(), QStringLiteral("M1:OL DES"));
    BoardEntries sectors = movers_sectors(rows);
    QCOMPARE(column(sectors, QStringLiteral("sector")), (QStringList{"Energy", "Banks"}));
    QCOMPARE(column(sectors, QStringLiteral("n")), (QStringList{"2", "2"}));  // the member without a return counts
    // Energy averages M1 and M3, (9 + 7) / 2 = 8. Banks has M2 with 8 and M4 without a return; M4
    // counts in n but not in the mean, which would otherwise fall to 4.
    QCOMPARE(column(sectors, QStringLiteral("avg")), (QStringList{"8", "8"}));
    StatItems items = movers_ribbon(a, rows, QStringLiteral("1M"));
    QCOMPARE(ribbon_value(items, QStringLiteral("members")), QStringLiteral("3/4 with data"));
    QCOMPARE(ribbon_value(items, QStringLiteral("breadth")), QStringLiteral("3 up / 0 dn"));
    QCOMPARE(ribbon_value(items, QStringLiteral("median")), QStringLiteral("+8.00%"));
    QCOMPARE(ribbon_value(items, QStringLiteral("best")), QStringLiteral("M1 +9.00%"));
    QCOMPARE(ribbon_value(items, QStringLiteral("worst")), QStringLiteral("M3 +7.00%"));
    // Each contribution is weight times change: 0.01 x (9 + 8 + 7) = 0.24 points. The member
    // without a return adds nothing.
    QCOMPARE(ribbon_value(items, QStringLiteral("index move")), QStringLiteral("+0.240 pt"));
    // This counts members that have a weight, whether or not they have a return, hence 4 and not
    // 3.
    QCOMPARE(ribbon_value(items, QStringLiteral("weighted")), QStringLiteral("4/4"));
    QCOMPARE(ribbon_value(items, QStringLiteral("span")), QStringLiteral("2026-11-27 → 2026-12-24"));

    // A weight of 5 % and a move of 2 % contribute +0.100; a zero move is down and green;
    // of two tied best the first ranked is named; the median of an even count is the mean.
    a.returns[0].weight = 0.05;
    a.returns[0].change_pct = 2.0;
    a.returns[1].change_pct = 2.0;
    a.returns[2].change_pct = 0.0;
    a.returns[3].change_pct = -1.0;
    // The contributions are worked out when the rows are built, so the rows must be made again
    // after the members were changed.
    rows = movers_rows(a);
    // The value is read through a BoardModel with a three-decimal formatter, so the check covers
    // the shown text: 0.05 x 2 gives +0.100.
    BoardModel model({ColumnSpec{.key = QStringLiteral("contrib"), .formatter = [](const QVariant& v) { return fmt_signed(v, 3); }}});
    model.set_rows(rows);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("+0.100"));
    items = movers_ribbon(a, rows, QStringLiteral("1D"));
    QCOMPARE(ribbon_value(items, QStringLiteral("best")), QStringLiteral("M1 +2.00%"));
    QCOMPARE(ribbon_value(items, QStringLiteral("breadth")), QStringLiteral("2 up / 2 dn"));
    // The changes are 2, 2, 0 and -1; the two in the middle are 2 and 0, and their mean is 1.
    QCOMPARE(ribbon_value(items, QStringLiteral("median")), QStringLiteral("+1.00%"));
    QCOMPARE(sign_colour(0.0), sign_colour(1.0));

    // No weights: contributions are none everywhere and the ribbon says so in white.
    const IndexMemberReturns bare = answer_of(4, 0, false);
    rows = movers_rows(bare);
    // The blanks are missing values, not zeros: a contribution of 0 would claim that the member
    // did not move the index.
    QCOMPARE(column(rows, QStringLiteral("contrib")), (QStringList{"", "", "", ""}));
    QCOMPARE(column(movers_sectors(rows), QStringLiteral("contrib")), (QStringList{"", ""}));
    items = movers_ribbon(bare, rows, QStringLiteral("1D"));
    QCOMPARE(ribbon_value(items, QStringLiteral("index move")), QStringLiteral("no weights"));
    // An invalid QVariant has the neutral colour, so the text "no weights" is not tinted as a rise
    // or a fall.
    QCOMPARE(ribbon_colour(items, QStringLiteral("index move")), sign_colour(QVariant()));
    QCOMPARE(ribbon_value(items, QStringLiteral("weighted")), QStringLiteral("0/4"));

    // An empty answer.
    QCOMPARE(movers_status(IndexMemberReturns{}), QStringLiteral("no membership data for this index"));
    // With no rows there is no best member to name, so the ribbon must give a dash and not reach
    // for a first row.
    QCOMPARE(ribbon_value(movers_ribbon({}, {}, QStringLiteral("1D")), QStringLiteral("best")), QStringLiteral("\u2014"));
}

void TestMoversPanel::mov_loads_an_index()
{
    auto mov = fx_.open<MoversPanel>(QStringLiteral("OSEBX:INDX"), {.args = {}, .size = {1500, 900}}, MoversPanel::Options{"MOV"});
    QVERIFY(mov);
    BoardModel* leaders_model = find_named<BoardModel>(*mov, "leaders_model");
    QCOMPARE(mov->MNEMONIC(), QStringLiteral("MOV"));
    QVERIFY(fx_.wait_painted(*mov, [&] { return load_landed(mov->status_label()); }));
    // 27 members have a return, which is more than twice ten, so both boards are full.
    QCOMPARE(leaders_model->rowCount(), 10);
    QCOMPARE(find_named<BoardModel>(*mov, "laggards_model")->rowCount(), 10);
    QVERIFY2(mov->status_label()->text().endsWith(QStringLiteral(" · 27/28 with data")), qPrintable(mov->status_label()->text()));
    QVERIFY(!error_coloured(mov->status_label()));
    QCOMPARE(find_named<BoardModel>(*mov, "sector_model")->index(0, 0).data().toString().isEmpty(), false);

    // One bar scale over the whole ranking: the best or the worst member's move.
    const Json served = get(QStringLiteral("/v1/indices/9004/returns?window=1d"));
    double largest = 0;
    for (const IndexMemberRow& r : read_index_member_returns(served).returns)
        if (r.change_pct) largest = std::max(largest, std::abs(*r.change_pct));
    int bars = 0;
    for (const QTableView* view : mov->findChildren<QTableView*>())
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const auto* bar = dynamic_cast<const ValueBarDelegate*>(view->itemDelegateForColumn(c));
            // The cast gives null for columns without a bar delegate. The header is checked too,
            // because other columns may draw bars on a scale of their own.
            if (!bar || view->model()->headerData(c, Qt::Horizontal).toString() != QLatin1String("Chg%")) continue;
            ++bars;
            QVERIFY(bar->maximum());
            QCOMPARE(*bar->maximum(), largest);
        }
    // Without this count the loop would also pass if it found no bar column at all.
    QCOMPARE(bars, 2);  // the leaders' board and the laggards'

    QSignalSpy spy(mov.get(), &Panel::command_requested);
    // The signal is emitted directly, which needs no mouse position. Column 1 holds the ticker,
    // from which the expected command is built.
    emit find_named<QTableView>(*mov, "first_view")->doubleClicked(leaders_model->index(0, 1));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), leaders_model->index(0, 1).data().toString() + QStringLiteral(":OL DES"));

    const std::optional<QString> csv = mov->export_content();
    QVERIFY(csv);
    const QStringList lines = csv->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 21);
    QVERIFY(lines.at(0).startsWith(QLatin1String("board,#,Ticker,Name,Chg%,Weight,Contrib,Last,CCY")));
    QVERIFY(lines.at(1).startsWith(QLatin1String("LEADERS,1,")));
    QVERIFY(lines.at(11).startsWith(QLatin1String("LAGGARDS,1,")));
    QVERIFY(fx_.grab_to_artifact(*mov, QStringLiteral("mov_osebx")));

    // A window change is a new request under a new generation.
    const int generation = mov->generation();
    find_named<QComboBox>(*mov, "window_box")->setCurrentText(QStringLiteral("YTD"));
    QCOMPARE(mov->generation(), generation + 1);
    // The expected start date is taken from the server. The status begins with the span, so seeing
    // that date proves the new answer was shown and not the one for the first window.
    const IndexMemberReturns ytd = read_index_member_returns(get(QStringLiteral("/v1/indices/9004/returns?window=ytd")));
    QTRY_VERIFY_WITH_TIMEOUT(mov->status_label()->text().startsWith(ytd.start + QStringLiteral(" → ")), 15000);
}

void TestMoversPanel::mrr_window_argument()
{
    // The argument is given in lower case, and the combo must still find its entry "1W".
    auto mrr = fx_.open<MoversPanel>(QStringLiteral("OSEBX:INDX"), {.args = {QStringLiteral("1w")}, .size = {1500, 900}},
                                     MoversPanel::Options{"MRR"});
    QVERIFY(mrr);
    QCOMPARE(find_named<QComboBox>(*mrr, "window_box")->currentText(), QStringLiteral("1W"));
    QVERIFY(fx_.wait_painted(*mrr, [&] { return load_landed(mrr->status_label()); }));
    const IndexMemberReturns week = read_index_member_returns(get(QStringLiteral("/v1/indices/9004/returns?window=1w")));
    QVERIFY(mrr->status_label()->text().startsWith(week.start + QStringLiteral(" → ")));
    BoardModel* board = find_named<BoardModel>(*mrr, "board_model");
    // MRR shows the whole ranking on one board, including the member without a return that MOV
    // leaves off both of its own.
    QCOMPARE(board->rowCount(), 28);
    QCOMPARE(board->index(27, 1).data().toString(), QStringLiteral("BORR"));
    QCOMPARE(board->index(27, 3).data().toString(), QStringLiteral("\u2014"));
    // This member has a weight but no change, so the product of the two does not exist and shows
    // as a dash, not as 0.
    QCOMPARE(board->index(27, 5).data().toString(), QStringLiteral("\u2014"));
    QVERIFY(!find_named<QLabel>(*mrr, "footnoteStrip")->text().contains(QLatin1String("leaders and laggards")));
    QVERIFY(mrr->export_content().value_or(QString()).contains(QLatin1String("BORR")));
    QSignalSpy spy(mrr.get(), &Panel::command_requested);
    // The row has no command because the member has no security_id, so the double click must emit
    // nothing.
    emit find_named<QTableView>(*mrr, "first_view")->doubleClicked(board->index(27, 1));  // unresolved: no drill
    QCOMPARE(spy.size(), 0);

    // An argument that is no window is ignored; without a security nothing is asked.
    mrr->set_context(mrr->security(), {QStringLiteral("YTD2")});
    QCOMPARE(find_named<QComboBox>(*mrr, "window_box")->currentText(), QStringLiteral("1W"));
    MoversPanel empty(fx_.api(), {QStringLiteral("MRR")});
    empty.set_context(std::nullopt, {});
    // An empty status means that no load was begun and no error shown; this can be checked at
    // once, without waiting.
    QVERIFY(empty.status_label()->text().isEmpty());
}

void TestMoversPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // No path is passed here, unlike for a panel with several routes: each of these faults is set
    // on "/v1/indices/".
    add_fault_rows("", {.wrong_types = "malformed member returns"});
}

void TestMoversPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // A separate client takes the changed timeouts, so the fixture's client, used by the other
    // tests, keeps its own.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    MoversPanel mov(api, {QStringLiteral("MOV")});
    mov.resize(1500, 900);
    mov.show();
    mov.set_context(fx_.security(QStringLiteral("OSEBX:INDX")), {});
    // The first load has to land before the fault is set, as the check below is about rows that
    // were already shown.
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(mov.status_label()), 15000);

    QVERIFY(fx_.fault(QStringLiteral("/v1/indices/"), kind));
    mov.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(mov.status_label()->text().contains(status), qPrintable(mov.status_label()->text()), 15000);
    QVERIFY(error_coloured(mov.status_label()));
    // Ten rows from the load before the fault remain. The red status is what tells the user that
    // they were not renewed.
    QCOMPARE(find_named<BoardModel>(mov, "leaders_model")->rowCount(), 10);  // what was shown stays
    QVERIFY(find_named<QComboBox>(mov, "window_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    // 1M differs from the window of the first load, so the combo emits a change and a new request
    // follows. Choosing the current entry again would do nothing.
    find_named<QComboBox>(mov, "window_box")->setCurrentText(QStringLiteral("1M"));
    // The status must end with the coverage text, so nothing of the earlier error may follow it.
    QTRY_VERIFY2_WITH_TIMEOUT(mov.status_label()->text().endsWith(QLatin1String("with data")),
                              qPrintable(mov.status_label()->text()), 15000);
    QVERIFY(!error_coloured(mov.status_label()));
}

QTEST_MAIN(TestMoversPanel)
#include "test_movers_panel.moc"
