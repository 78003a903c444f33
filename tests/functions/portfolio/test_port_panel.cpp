// PORT against the real stand-in: the demo account's portfolios load with the book, its
// frozen totals row, the ribbon and the time-weighted return chart; the command's argument
// picks the portfolio; range clicks ask only for the window's statistics and replot locally;
// another account sees none of the demo account's portfolios; the server's faults land on the
// status line and stay there until the next load. The book's own rules (quantity form, live
// quote merge, totals) run on fixtures.
#include <QtTest>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/portfolio/port_holdings.h"
#include "functions/portfolio/port_panel.h"
#include "core/requester.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "core/palette.h"
#include "core/formatters.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/totals_model.h"

using namespace functions::portfolio;
using Json = nlohmann::ordered_json;

namespace {

// Builds a loaded row from value, day move and cost; the rest is fixed. The value is taken as
// given, not worked out from 10 units at 10, so a test can set 300 without touching the quantity.
// The gain follows from value and cost, 300 - 100 = 200, and is missing when either is. The gain
// percentage isn't filled in here.
PositionRow position(qint64 id, std::optional<double> value, std::optional<double> day, std::optional<double> cost = 100.0)
{
    PositionRow p;
    p.id = id;
    p.ticker = QStringLiteral("T%1").arg(id);
    p.exchange = QStringLiteral("OL");
    p.quantity = 10;
    p.last_close = 10;
    p.fx_rate = 1;
    p.value = value;
    p.day_change_pct = day;
    p.cost_basis = cost;
    p.unrealized_pnl = value && cost ? std::optional<double>(*value - *cost) : std::nullopt;
    p.weight = 0.5;
    return p;
}

// change_pct is in percent, while a position's day move is a fraction: 2.0 here has to end up as
// 0.02 in the book.
QuoteRow quote(qint64 id, std::optional<double> price, std::optional<double> change_pct, const char* mode = "delayed",
               bool stale = false)
{
    QuoteRow q;
    q.id = id;
    q.price = price;
    q.change_pct = change_pct;
    q.mode = QString::fromLatin1(mode);
    q.stale = stale;
    return q;
}

// A load finishes in pieces, so this asks for a trace of each: rows in the book, a return in the
// ribbon, a line in the chart. One line is enough, because the second leg may come later; tests
// that need both wait for it themselves.
bool loaded(const PortPanel& p)
{
    return find_named<HoldingsModel>(p, "board_model")->rowCount() > 0 && p.stat_value(QStringLiteral("twr")) != QStringLiteral("—") &&
           find_named<MultiLineChart>(p, "chart")->series_count() >= 1;
}

}  // namespace

// Pure fixture tests and tests against the running server share this class. A slot ending in _data
// fills the rows for the slot of the same name, which Qt Test then runs once per row.
class TestPortPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void quantity_form_data();
    void quantity_form();
    void quote_merge_data();
    void quote_merge();
    void totals_row();
    void drill_command();

    void loads_the_portfolio_named_by_the_argument_data();
    void loads_the_portfolio_named_by_the_argument();
    void range_click_asks_for_the_window_only();
    void range_click_during_a_load_keeps_the_load();
    void other_account_sees_nothing_of_the_demo_account();
    void bad_window_start_is_refused();
    void server_faults_data();
    void server_faults();
    void export_has_the_totals_line_last();

private:
    // Null when the panel doesn't open or doesn't finish loading within 20 seconds, so callers
    // check before use.
    std::unique_ptr<PortPanel> open_loaded(const QStringList& args = {});
    // Zero stands for both a failed load and an unknown name.
    qint64 portfolio_id(const QString& name);

    // One server serves the whole class, so its answer counts grow from test to test. Compare them
    // with a count taken just before the action, not with a fixed number.
    PanelFixture fx_;
};

void TestPortPanel::initTestCase()
{
    QVERIFY(fx_.start());
    // A stalled answer fails in a second instead of fifteen.
    fx_.api().set_timeouts_for_testing(3, 1);
}

// Qt Test runs this after each test function and data row, also after a failed one, so a fault set
// by one row can't leak into the next.
void TestPortPanel::cleanup() { QVERIFY(fx_.clear_faults()); }

std::unique_ptr<PortPanel> TestPortPanel::open_loaded(const QStringList& args)
{
    auto p = fx_.open<PortPanel>(QString(), {.args = args, .size = {1500, 900}});
    if (!p || !fx_.wait_painted(*p, [&] { return loaded(*p); }, 20000)) return nullptr;
    return p;
}

// Ids are assigned by the server, so the name is looked up in the selector of a freshly loaded
// panel instead of being written into the tests.
qint64 TestPortPanel::portfolio_id(const QString& name)
{
    auto p = open_loaded();
    if (!p) return 0;
    const QComboBox* box = find_named<QComboBox>(*p, "portfolios");
    const int index = box->findText(name);
    return index < 0 ? 0 : box->itemData(index).toLongLong();
}

// The expected texts keep six significant digits, group thousands, and turn to exponent form for
// very large and very small amounts.
void TestPortPanel::quantity_form_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("text");
    QTest::newRow("thousands and a half") << 1234.5 << QStringLiteral("1,234.5");
    QTest::newRow("ten") << 10.0 << QStringLiteral("10");
    QTest::newRow("one and a half million") << 1.5e6 << QStringLiteral("1.5e+06");
    // The size has to be judged after rounding: 999999.7 is below a million, but at six digits it
    // becomes 1000000 and so takes the exponent form, not "1,000,000".
    QTest::newRow("rounds up to a million") << 999999.7 << QStringLiteral("1e+06");
    QTest::newRow("tiny") << 0.00005 << QStringLiteral("5e-05");
    QTest::newRow("six digits") << 123456.0 << QStringLiteral("123,456");
    QTest::newRow("fraction") << 0.125 << QStringLiteral("0.125");
}

void TestPortPanel::quantity_form()
{
    QFETCH(double, quantity);
    QFETCH(QString, text);
    QCOMPARE(fmt_quantity(quantity), text);
    // A missing quantity shows a dash, not a zero, which would read as an empty holding.
    QCOMPARE(fmt_quantity(std::nullopt), QStringLiteral("—"));
}

// "changed" is both what apply_quote must return and whether the views are told. The numbers are
// the row's figures after the merge, so an ignored quote repeats the loaded ones.
void TestPortPanel::quote_merge_data()
{
    // The row: 10 units at 10, fx 1, value 100, cost 80, U-P&L 20, U-P&L% 25%, Day% 1%.
    // A quote: 12, +2%. NaN: the field reads missing.
    QTest::addColumn<QString>("case_");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("day");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("upnl");
    QTest::addColumn<double>("upnl_pct");
    const double none = qQNaN();
    // 10 units at 12 with fx 1 give 120; less the cost of 80 that is 40, and 40 / 80 = 0.5. The
    // quote's 2 percent becomes 0.02.
    QTest::newRow("live") << "live" << true << 12.0 << 0.02 << 120.0 << 40.0 << 0.5;
    // From here to "no price" the quote is turned away whole: even its valid fields must not reach
    // the row, or a price and a day move from different sources would stand side by side.
    QTest::newRow("stale") << "stale" << false << 10.0 << 0.01 << 100.0 << 20.0 << 0.25;
    QTest::newRow("eod") << "eod" << false << 10.0 << 0.01 << 100.0 << 20.0 << 0.25;
    QTest::newRow("other security") << "other" << false << 10.0 << 0.01 << 100.0 << 20.0 << 0.25;
    QTest::newRow("no price") << "no price" << false << 10.0 << 0.01 << 100.0 << 20.0 << 0.25;
    // The new price is taken but the day move goes blank, since the loaded 1% doesn't describe the
    // price of 12.
    QTest::newRow("no change") << "no change" << true << 12.0 << none << 120.0 << 40.0 << 0.5;
    // Without an fx rate, or in the next case a quantity, no new value can be worked out. Price
    // and day move still advance, while value and gain keep their loaded figures instead of going
    // blank.
    QTest::newRow("no fx rate") << "no fx" << true << 12.0 << 0.02 << 100.0 << 20.0 << 0.25;
    QTest::newRow("no quantity") << "no quantity" << true << 12.0 << 0.02 << 100.0 << 20.0 << 0.25;
    // The gain is 120 - 0 = 120, but 120 / 0 has no ratio, so the percentage keeps the loaded
    // 0.25.
    QTest::newRow("zero cost") << "zero cost" << true << 12.0 << 0.02 << 120.0 << 120.0 << 0.25;
}

// NaN stands for "missing" and needs its own branch, because it compares unequal to everything,
// itself included. A failed check returns from this helper alone; the caller goes on to its next
// field, and the row is still marked failed.
static void same(const std::optional<double>& got, double want)
{
    if (qIsNaN(want)) QVERIFY(!got);
    else {
        QVERIFY(got);
        QVERIFY2(qAbs(*got - want) < 1e-9, qPrintable(QString::number(*got)));
    }
}

// Loads one row, spoils either the row or the quote as the case name says, applies the quote and
// checks the return value, the signals and each figure. A case name that matches no branch here
// runs as a plain live quote.
void TestPortPanel::quote_merge()
{
    QFETCH(QString, case_);
    QFETCH(bool, changed);
    PositionRow p = position(7, 100.0, 0.01, 80.0);
    p.unrealized_pnl = 20.0;
    p.unrealized_pnl_pct = 0.25;
    if (case_ == QLatin1String("no fx")) p.fx_rate.reset();
    if (case_ == QLatin1String("no quantity")) p.quantity.reset();
    if (case_ == QLatin1String("zero cost")) p.cost_basis = 0.0;
    HoldingsModel m;
    m.set_positions({p}, {{7, 0.003}});
    // The spies are set up after set_positions so that signals from the initial fill aren't
    // counted.
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
    QuoteRow q = quote(7, 12.0, 2.0);
    if (case_ == QLatin1String("stale")) q.stale = true;
    if (case_ == QLatin1String("eod")) q.mode = QStringLiteral("eod");
    if (case_ == QLatin1String("other")) q.id = 8;
    if (case_ == QLatin1String("no price")) q.price.reset();
    if (case_ == QLatin1String("no change")) q.change_pct.reset();
    QCOMPARE(m.apply_quote(q), changed);
    // A model reset makes views drop their selection and current cell, which must not happen on
    // each tick. A changed row is announced by a single dataChanged instead, and an ignored quote
    // by none.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), changed ? 1 : 0);
    const HoldingRow& r = m.rows().first();
    QFETCH(double, last);
    QFETCH(double, day);
    QFETCH(double, value);
    QFETCH(double, upnl);
    QFETCH(double, upnl_pct);
    same(r.last, last);
    same(r.day_pct, day);
    same(r.value, value);
    same(r.upnl, upnl);
    same(r.upnl_pct, upnl_pct);
    // A quote never touches the weight, contribution or dividends.
    same(r.weight, 0.5);
    same(r.contrib, 0.003);
}

void TestPortPanel::totals_row()
{
    // An empty book: every cell empty, "TOTAL" included.
    const TotalsRow empty = holdings_totals({});
    // Eleven blanks, one per book column, keep the totals row in step with the table above it.
    QCOMPARE(empty.cells, QStringList(11, QString()));

    HoldingsModel m;
    m.set_positions({position(1, 100.0, 0.02)}, {{1, 0.01}});
    TotalsRow one = holdings_totals(m.rows());
    QCOMPARE(one.cells.at(0), QStringLiteral("TOTAL"));
    QCOMPARE(one.colours.at(0), AMBER);
    QCOMPARE(one.cells.at(1), QStringLiteral("1 position"));
    // Quantity and last price stay blank: adding units or prices of different securities gives no
    // meaningful figure.
    QCOMPARE(one.cells.at(2), QString());
    QCOMPARE(one.cells.at(3), QString());
    // The contribution is held as a fraction, so 0.01 reads as +1.00%.
    QCOMPARE(one.cells.at(7), QStringLiteral("+1.00%"));

    // Value-weighted move: (100 * 0.02 + 300 * -0.02) / 400 = -1%.
    m.set_positions({position(1, 100.0, 0.02), position(2, 300.0, -0.02), position(3, std::nullopt, 0.5, std::nullopt)}, {});
    const TotalsRow three = holdings_totals(m.rows());
    // The third position has no value. It still counts as a position, but its 50% day move carries
    // no weight, which is why the move below stays at -1%.
    QCOMPARE(three.cells.at(1), QStringLiteral("3 positions"));
    QCOMPARE(three.cells.at(4), QStringLiteral("-1.00%"));
    QCOMPARE(three.colours.at(4), DOWN_RED);
    // The total is 100 + 300; the missing value is skipped and doesn't blank the sum.
    QCOMPARE(three.cells.at(5), fmt_abbrev(400.0));
    QCOMPARE(three.cells.at(7), QStringLiteral("—"));  // no row has a contribution
    // A missing figure takes the neutral colour, as red or green would claim a direction.
    QCOMPARE(three.colours.at(7), WHITE);

    // Costs that sum to zero: no U-P&L%.
    m.set_positions({position(1, 100.0, 0.0, 0.0), position(2, 50.0, 0.0, 0.0)}, {});
    const TotalsRow zero = holdings_totals(m.rows());
    // The values sum to 150 against a cost of 0, so there is no ratio to show and the cell gets a
    // dash, not an infinity or a zero.
    QCOMPARE(zero.cells.at(9), QStringLiteral("—"));
    QCOMPARE(zero.colours.at(9), WHITE);
}

// The command joins ticker, exchange and function into a line for the terminal, so a row yields
// one only when its ticker is fit to stand in a command.
void TestPortPanel::drill_command()
{
    HoldingsModel m;
    PositionRow eqnr = position(1, 100.0, 0.0);
    eqnr.ticker = QStringLiteral("EQNR");
    PositionRow blank = position(2, 100.0, 0.0);
    blank.ticker.clear();
    PositionRow hostile = position(3, 100.0, 0.0);
    hostile.ticker = QStringLiteral("X; LOGOUT");
    m.set_positions({eqnr, blank, hostile}, {});
    QCOMPARE(m.command_at(0), QStringLiteral("EQNR:OL DES"));
    QCOMPARE(m.command_at(1), QString());
    // A semicolon or space in the ticker would carry extra text into the command line, so the row
    // gives no command.
    QCOMPARE(m.command_at(2), QString());
    // Row 3 is one past the end of the three rows; it must give an empty string and not read
    // outside the list.
    QCOMPARE(m.command_at(3), QString());
}

void TestPortPanel::loads_the_portfolio_named_by_the_argument_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QString() << QStringLiteral("Norway income");
    // "second" is a placeholder, swapped for the real id in the test, because no server can be
    // asked while the rows are being built.
    QTest::newRow("the second portfolio's id") << QStringLiteral("second") << QStringLiteral("US growth");
    // An unknown id, like an argument that isn't a number, falls back to the portfolio shown
    // without an argument instead of leaving the panel empty.
    QTest::newRow("no such portfolio") << QStringLiteral("99999") << QStringLiteral("Norway income");
    QTest::newRow("a name, not an id") << QStringLiteral("growth") << QStringLiteral("Norway income");
}

void TestPortPanel::loads_the_portfolio_named_by_the_argument()
{
    QFETCH(QString, arg);
    QFETCH(QString, shown);
    if (arg == QLatin1String("second")) arg = QString::number(portfolio_id(QStringLiteral("US growth")));
    auto p = open_loaded(arg.isEmpty() ? QStringList{} : QStringList{arg});
    QVERIFY(p);
    QCOMPARE(find_named<QComboBox>(*p, "portfolios")->currentText(), shown);
    // The argument is rewritten to the id actually shown, even after a fallback: started with
    // 99999, the panel ends up holding the id of "Norway income".
    QCOMPARE(p->args(), QStringList{QString::number(find_named<QComboBox>(*p, "portfolios")->currentData().toLongLong())});
    QCOMPARE(p->display_title(), QStringLiteral("PORT ") + shown);
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().contains(QStringLiteral(" positions · base ")), 10000);
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    // The ribbon and the book agree on the value; the totals row totals the book.
    QCOMPARE(find_named<TotalsModel>(*p, "totals_model")->index(0, HoldingsModel::VALUE).data().toString(),
             fmt_abbrev(find_named<HoldingsModel>(*p, "board_model")->total_value()));
    QVERIFY(p->stat_value(QStringLiteral("value")) != QStringLiteral("—"));
    QVERIFY(p->stat_value(QStringLiteral("vol")).endsWith(QLatin1Char('%')));
    // Both legs, the benchmark's named by its ticker; the first leg names the range.
    QTRY_COMPARE_WITH_TIMEOUT(find_named<MultiLineChart>(*p, "chart")->series_count(), 2, 10000);
    const QStringList legs = find_named<MultiLineChart>(*p, "chart")->plot()->legend()->names();
    QCOMPARE(legs.size(), 2);
    QVERIFY2(!legs.contains(QStringLiteral("benchmark")), qPrintable(legs.join(", ")));
    // Contributions came with the window: some holding shows one.
    const HoldingsModel* book = find_named<HoldingsModel>(*p, "board_model");
    bool contributes = false;
    for (int r = 0; r < book->rowCount(); ++r)
        contributes |= book->index(r, HoldingsModel::CONTRIB).data().toString() != MISSING_TEXT;
    QVERIFY(contributes);
    // The totals row is a table of its own under the book. Equal widths keep its columns under
    // theirs, and the layout may need a moment to settle, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(find_named<QTableView>(*p, "holdingsTotals")->width(), find_named<QTableView>(*p, "holdingsBook")->width(), 5000);
    // One picture is enough, so just the row without an argument takes it.
    if (arg.isEmpty()) QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("port_panel")));
    p->detach();
}

void TestPortPanel::range_click_asks_for_the_window_only()
{
    auto p = open_loaded();
    QVERIFY(p);
    const QString path = QStringLiteral("/v1/portfolios/%1/performance").arg(find_named<QComboBox>(*p, "portfolios")->currentData().toLongLong());
    const QString positions = QStringLiteral("/v1/portfolios/%1/positions").arg(find_named<QComboBox>(*p, "portfolios")->currentData().toLongLong());
    // The initial load has already asked for both paths. These counts are the baseline, so each
    // click can be measured as exactly one more performance request.
    const int perf = fx_.server().answered("GET", path);
    const int pos = fx_.server().answered("GET", positions);
    const QString twr = p->stat_value(QStringLiteral("twr"));
    QTest::mouseClick(find_button<ElidedButton>(*p, QStringLiteral("MAX")), Qt::LeftButton);
    QCOMPARE(find_named<QButtonGroup>(*p, "range_group")->checkedButton()->text(), QStringLiteral("MAX"));
    QTRY_COMPARE_WITH_TIMEOUT(fx_.server().answered("GET", path), perf + 1, 10000);
    // A different return shows that the window's answer reached the ribbon, not merely that the
    // server sent it. The positions count is read after this wait, when a stray request has had
    // time to show up.
    QTRY_VERIFY_WITH_TIMEOUT(p->stat_value(QStringLiteral("twr")) != twr, 10000);
    QCOMPARE(fx_.server().answered("GET", positions), pos);
    // The chart replotted from the held series over the whole history.
    const auto window = find_named<MultiLineChart>(*p, "chart")->applied_window();
    QVERIFY(window);
    // The window must take in the first point, yet start less than seven days before it: some
    // margin is allowed, a long empty stretch on the left is not.
    QVERIFY(window->first <= find_named<MultiLineChart>(*p, "chart")->data_extents().x_min.value());
    QVERIFY(window->first > find_named<MultiLineChart>(*p, "chart")->data_extents().x_min.value() - 7 * MultiLineChart::DAY);
    QTest::mouseClick(find_button<ElidedButton>(*p, QStringLiteral("3M")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(fx_.server().answered("GET", path), perf + 2, 10000);
    // Three months must start later than the whole history did, which shows that the second click
    // moved the window again.
    QVERIFY(find_named<MultiLineChart>(*p, "chart")->applied_window()->first > window->first);
    QVERIFY(find_button<ElidedButton>(*p, QStringLiteral("3M"))->isChecked());
    p->detach();
}

// A range chosen mid-load must neither cancel the load nor be lost. The clicks fall into two
// different gaps, and the later one has to win: 3M over 6M.
void TestPortPanel::range_click_during_a_load_keeps_the_load()
{
    // Clicks before the list, and again before the positions, have come back.
    auto p = fx_.open<PortPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    p->click_range(QStringLiteral("6M"));
    // An entry with data in the selector means the list has arrived. The next click is made right
    // then, without waiting for the book.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<QComboBox>(*p, "portfolios")->currentData().isValid(), 10000);
    p->click_range(QStringLiteral("3M"));
    QVERIFY(fx_.wait_painted(*p, [&] { return loaded(*p); }, 20000));
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().contains(QStringLiteral(" positions · base ")), 10000);
    // Both lines must still arrive; a load cut short by a click would leave the chart incomplete.
    QCOMPARE(find_named<MultiLineChart>(*p, "chart")->series_count(), 2);
    QCOMPARE(find_named<QButtonGroup>(*p, "range_group")->checkedButton()->text(), QStringLiteral("3M"));
    p->detach();
}

void TestPortPanel::other_account_sees_nothing_of_the_demo_account()
{
    const qint64 demo = portfolio_id(QStringLiteral("Norway income"));
    QVERIFY(demo > 0);
    const QString token = fx_.server().new_account(QStringLiteral("port-second@tavrel.test"));
    QVERIFY(!token.isEmpty());
    // A second client carries the new account's token. It is declared before the panel that is
    // built on it, so it is destroyed after it.
    ApiClient api(fx_.server().base_url(), token);
    PortPanel p(api);
    p.resize(1200, 700);
    p.show();
    // The new account asks for the demo account's id outright. The panel must end in its empty
    // state, with no rows, totals or lines.
    p.set_context(std::nullopt, {QString::number(demo)});
    QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("no portfolios — create one in PRTU"), 10000);
    QCOMPARE(find_named<QComboBox>(p, "portfolios")->count(), 0);
    QCOMPARE(find_named<HoldingsModel>(p, "board_model")->rowCount(), 0);
    QCOMPARE(find_named<TotalsModel>(p, "totals_model")->index(0, 0).data().toString(), QString());
    QCOMPARE(find_named<MultiLineChart>(p, "chart")->series_count(), 0);
    // Asked directly, the demo account's portfolio does not exist for this account.
    RequesterId own(QStringLiteral("port-test:"));
    for (const QString& path : {QStringLiteral("/v1/portfolios/%1/performance"), QStringLiteral("/v1/portfolios/%1/positions")}) {
        std::optional<int> status;
        // Both callbacks set this flag, so an answer that wrongly succeeds fails at once on the
        // empty status instead of running into the timeout.
        bool answered = false;
        api.get(own, path.arg(demo), [&](const Json&) { answered = true; },
                [&](const ApiError& e) {
                    status = e.status;
                    answered = true;
                });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        // The expected answer is 404 and not a refusal such as 403, which would confirm that the
        // id exists.
        QCOMPARE(status, std::optional<int>(404));
    }
    p.detach();
}

void TestPortPanel::bad_window_start_is_refused()
{
    const qint64 demo = portfolio_id(QStringLiteral("Norway income"));
    RequesterId own(QStringLiteral("port-test:"));
    // A month out of range, a word, a date without leading zeros, and a valid date with text after
    // it. The last two show that a full ten-character date is required and that a good beginning
    // isn't enough.
    for (const char* from : {"2024-13-01", "yesterday", "2024-1-1", "2024-01-01' OR 1=1 --"}) {
        std::optional<ApiError> failure;
        bool answered = false;
        fx_.api().get(own, QStringLiteral("/v1/portfolios/%1/performance").arg(demo),
                      {{QStringLiteral("from"), QString::fromLatin1(from)}}, [&](const Json&) { answered = true; },
                      [&](const ApiError& e) {
                          failure = e;
                          answered = true;
                      });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        // The input is passed as the message, so a failure names the value that was let through.
        QVERIFY2(failure, from);
        QCOMPARE(failure->status, std::optional<int>(422));
        QVERIFY(!failure->detail.isEmpty());
    }
}

// Two paths times four kinds of fault give eight rows. "performance" is a placeholder, since the
// real path contains an id known only once a panel has loaded.
void TestPortPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"500", "stall", "truncate", "wrong_types"}) {
        QTest::newRow(qPrintable(QStringLiteral("list %1").arg(QLatin1String(kind)))) << QStringLiteral("/v1/portfolios")
                                                                                      << QString::fromLatin1(kind);
        QTest::newRow(qPrintable(QStringLiteral("performance %1").arg(QLatin1String(kind))))
            << QStringLiteral("performance") << QString::fromLatin1(kind);
    }
}

// The panel first loads in full and the fault is set afterwards, so there is something on screen
// that a failed reload could wrongly wipe.
void TestPortPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    auto p = open_loaded();
    QVERIFY(p);
    HoldingsModel* board_model = find_named<HoldingsModel>(*p, "board_model");
    if (path == QLatin1String("performance")) path = QStringLiteral("/v1/portfolios/%1/performance").arg(find_named<QComboBox>(*p, "portfolios")->currentData().toLongLong());
    QVERIFY(fx_.fault(path, kind));
    p->reload();
    // Two conditions are needed: the colour tells an error from an ordinary status, and the text
    // rules out a reload that is still under way.
    QTRY_VERIFY_WITH_TIMEOUT(PanelFixture::error_coloured(p->status_label()) &&
                                 p->status_label()->text() != QStringLiteral("loading…"),
                             15000);
    const QString error = p->status_label()->text();
    QVERIFY(!error.isEmpty());
    // What was shown stays; the controls stay usable.
    QVERIFY(board_model->rowCount() > 0);
    QVERIFY(find_named<QComboBox>(*p, "portfolios")->isEnabled());
    QVERIFY(find_button<ElidedButton>(*p, QStringLiteral("1Y"))->isEnabled());
    // Later arrivals of the same load leave the failure standing.
    Json live = Json::object();
    live["quotes"] = Json::array({Json{{"id", board_model->rows().first().security_id}, {"price", 1.0}, {"change_pct", 0.5},
                                       {"mode", "live"}, {"stale", false}}});
    p->on_quotes(live);
    // The price moving to 1.0 proves that the quote was really applied. Without this check, the
    // unchanged status below could just mean that the quote had been ignored.
    QCOMPARE(board_model->rows().first().last, std::optional<double>(1.0));
    QCOMPARE(p->status_label()->text(), error);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QVERIFY(fx_.clear_faults());
    // With the fault gone, a new load is what replaces the error, and no other step is needed to
    // recover.
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().contains(QStringLiteral(" positions · ")), 15000);
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 10000);
    p->detach();
}

void TestPortPanel::export_has_the_totals_line_last()
{
    auto p = open_loaded();
    QVERIFY(p);
    const std::optional<QString> csv = p->export_content();
    QVERIFY(csv);
    const QStringList lines = csv->trimmed().split(QLatin1Char('\n'));
    // The two extra lines are the header and the totals, so three holdings make five lines.
    // Trimming first drops a final newline, which would otherwise split off an empty last line.
    QCOMPARE(lines.size(), find_named<HoldingsModel>(*p, "board_model")->rowCount() + 2);
    QVERIFY(lines.first().startsWith(QStringLiteral("Ticker,Name,Qty,Last,Day%,Value")));
    QVERIFY(lines.last().startsWith(QStringLiteral("TOTAL,")));
    // The commas after the count are the blank quantity and last-price cells, which have to stay
    // in the line so that the day move lands under its own heading.
    QVERIFY(lines.last().contains(QStringLiteral(" positions,,,")));
    p->detach();

    // An empty book exports nothing.
    PortPanel empty(fx_.api());
    // This panel was given no portfolio and has no rows, so the result is no content at all, not a
    // file with just a header.
    QVERIFY(!empty.export_content());
}

// Supplies main() with a Qt application. The .moc include after it is needed because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestPortPanel)
#include "test_port_panel.moc"
