// PRSK against the real stand-in: the demo account's portfolios load with the risk budget, the
// tail, drawdown and benchmark blocks and the underwater curve; the argument picks the
// portfolio; range clicks re-ask for the analysis alone; only the newest pick is drawn;
// another account sees nothing of the demo account's portfolios; faults land on the status
// line and stay there until the next load. The texts and colours of the rows and rail pairs
// run on fixtures.
#include <QtTest>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/portfolio/prsk_panel.h"
#include "core/requester.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "core/palette.h"
#include "widgets/column_spec.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "core/wire.h"

using namespace functions::portfolio;
using Json = nlohmann::ordered_json;

namespace {

// Gives the first entry with this key, or null. The pointer leads into the list passed in, so it
// is good only while that list lives; a temporary list lasts just to the end of the statement that
// made it.
const KvEntry* pair_of(const KvEntries& entries, const QString& key)
{
    for (const KvEntry& e : entries)
        if (e.key == key) return &e;
    return nullptr;
}

// Reads the cell as text in the given role, so the tests compare what a user sees, rounding and
// signs included, and not the raw number. A role without data gives an empty string.
QString cell(const QAbstractItemModel* m, int row, int column, int role = Qt::DisplayRole)
{
    return m->index(row, column).data(role).toString();
}

// Goes through QColor's name, so both sides of a comparison are in the same #rrggbb form however
// the palette constant is written.
QString colour_at(const QAbstractItemModel* m, int row, int column)
{
    return colour_of(m->index(row, column).data(Qt::ForegroundRole)).name();
}

// True once an analysis with history is fully drawn. The phrase about daily returns appears in the
// status of a priced portfolio, but not in the loading text or in the line for a portfolio without
// history, so a payload whose status is not yet written does not count.
bool loaded(const PrskPanel& p)
{
    return p.payload() && find_named<BoardModel>(p, "board_model")->rowCount() > 0 && find_named<MultiLineChart>(p, "chart")->series_count() == 1 &&
           p.status_label()->text().contains(QStringLiteral(" daily returns · "));
}

}  // namespace

// The slots up to an_unreadable_drawdown_plots_at_zero feed literal JSON to the prsk_ functions,
// the board model or arrived(), and check exact texts and colours. Those after it open panels
// against the running server and compare its request counts before and after an action. These
// counts build up over the whole run, so a test takes its own baseline first and never expects an
// absolute number.
class TestPrskPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void tail_pairs_data();
    void tail_pairs();
    void drawdown_pairs_and_note();
    void board_rows_and_drills();
    void range_start_data();
    void range_start();
    void an_unreadable_drawdown_plots_at_zero();

    void opens_the_portfolio_named_by_the_argument_data();
    void opens_the_portfolio_named_by_the_argument();
    void range_click_asks_for_the_analysis_only();
    void only_the_newest_pick_is_drawn();
    void reload_keeps_the_portfolio_shown();
    void other_account_sees_nothing_of_the_demo_account();
    void server_faults_data();
    void server_faults();
    void a_failed_analysis_after_a_pick_clears_the_boards();

private:
    // Null when the panel does not finish loading in time, so callers check the pointer before
    // using it.
    std::unique_ptr<PrskPanel> open_loaded(const QStringList& args = {});
    qint64 portfolio_id(const QString& name);

    PanelFixture fx_;
};

// The order matters: the first, slow analysis runs under the ordinary time limit, and only then is
// the limit cut. Cutting it first could make the warm-up itself time out.
void TestPrskPanel::initTestCase()
{
    QVERIFY(fx_.start());
    // The first analysis makes the stand-in's price histories; later ones read them.
    QVERIFY(open_loaded());
    // A stalled answer fails in two seconds instead of fifteen.
    fx_.api().set_timeouts_for_testing(3, 2);
}

// Qt Test calls this after each test function and each data row, failed ones too, so a fault set
// in one row cannot reach the next.
void TestPrskPanel::cleanup() { QVERIFY(fx_.clear_faults()); }

std::unique_ptr<PrskPanel> TestPrskPanel::open_loaded(const QStringList& args)
{
    auto p = fx_.open<PrskPanel>(QString(), {.args = args, .size = {1500, 900}});
    if (!p || !fx_.wait_painted(*p, [&] { return loaded(*p); }, 30000)) return nullptr;
    return p;
}

// Ids are known only at run time, so a short-lived panel is opened to read them from its portfolio
// list. It waits for the list and not for the analysis. The result is 0 when the list does not
// come in time or holds no such name.
qint64 TestPrskPanel::portfolio_id(const QString& name)
{
    auto p = fx_.open<PrskPanel>(QString(), {.args = {}, .size = {1200, 800}});
    if (!QTest::qWaitFor([&] { return !p->portfolios().isEmpty(); }, 20000)) return 0;
    for (const PortfolioEntry& e : p->portfolios())
        if (e.name == name) return e.id;
    return 0;
}

void TestPrskPanel::tail_pairs_data()
{
    QTest::addColumn<QString>("tail");  // one tail_risk entry as JSON
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("colours");
    // VaR is a loss as a positive number, so a negative one is a gain: -0.0123 loses its sign and
    // reads 1.23% gain in green. CVaR also drops its sign but gets no such word.
    QTest::newRow("a tail that gained") << R"({"confidence":0.95,"var":-0.0123,"cvar":-0.004,"tail_obs":12})"
                                        << QStringList{"VaR 95%", "CVaR 95%", "  tail 95%"}
                                        << QStringList{"1.23% gain", "0.40%", "12 days"}
                                        << QStringList{UP_GREEN, DIM_TEXT, MUTED};
    // Figures may come as numbers or as decimal text and must read the same, so "0.0245" gives
    // 2.45%. A single tail day is written in the singular, and such a thin tail turns the count
    // amber; 9 days is still amber, 12 is not.
    QTest::newRow("a loss as decimal text") << R"({"confidence":"0.99","var":"0.0245","cvar":0.031,"tail_obs":1})"
                                            << QStringList{"VaR 99%", "CVaR 99%", "  tail 99%"}
                                            << QStringList{"2.45%", "3.10%", "1 day"}
                                            << QStringList{DOWN_RED, DIM_TEXT, AMBER};
    // Exactly zero is on the green side and carries no gain suffix. A null CVaR leaves its row in
    // place with a dash, since it is the VaR that decides whether the level is withheld.
    QTest::newRow("zero is no loss") << R"({"confidence":0.95,"var":0,"cvar":null,"tail_obs":9})"
                                     << QStringList{"VaR 95%", "CVaR 95%", "  tail 95%"}
                                     << QStringList{"0.00%", "—", "9 days"} << QStringList{UP_GREEN, DIM_TEXT, AMBER};
    // Without a VaR the level shrinks from three pairs to one, and the number of tail days moves
    // into that pair's value.
    QTest::newRow("withheld") << R"({"confidence":0.99,"var":null,"cvar":null,"tail_obs":1})"
                              << QStringList{"VaR 99%"} << QStringList{"withheld · 1 in tail"} << QStringList{AMBER};
    // "1e999" is beyond the range of a double, so it is treated like a missing VaR and not printed
    // as infinity. An unreadable count becomes 0, and a missing confidence leaves a dash in the
    // key.
    QTest::newRow("non-finite var, no confidence") << R"({"var":"1e999","tail_obs":"x"})" << QStringList{"VaR —"}
                                                   << QStringList{"withheld · 0 in tail"} << QStringList{AMBER};
}

void TestPrskPanel::tail_pairs()
{
    QFETCH(QString, tail);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    QFETCH(QStringList, colours);
    Json answer = Json::object();
    answer["tail_risk"] = Json::array({Json::parse(tail.toStdString())});
    const KvEntries pairs = prsk_tail_pairs(answer);
    // Comparing the sizes first ends the test on a mismatch, which keeps the loop from indexing
    // past the expected lists.
    QCOMPARE(pairs.size(), keys.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        QCOMPARE(pairs[i].key, keys[i]);
        QCOMPARE(pairs[i].value.toString(), values[i]);
        QCOMPARE(pairs[i].colour, colours[i]);
    }
}

void TestPrskPanel::drawdown_pairs_and_note()
{
    // Ratios arrive as fractions, so -0.2 reads -20.00%. A null recovery date beside a real
    // drawdown means the portfolio is still below its peak, which both the pair and the chart note
    // have to say.
    Json under = Json::parse(R"({"drawdown_stats":{"max_drawdown":-0.2,"current":-0.05,"peak_on":"2024-01-02",
                                 "trough_on":"2024-05-06","recovered_on":null}})");
    KvEntries pairs = prsk_drawdown_pairs(under);
    QCOMPARE(pair_of(pairs, "Max drawdown")->value.toString(), QStringLiteral("-20.00%"));
    QCOMPARE(pair_of(pairs, "Max drawdown")->colour, DOWN_RED);
    QCOMPARE(pair_of(pairs, "Recovered")->value.toString(), QStringLiteral("not yet"));
    QCOMPARE(pair_of(pairs, "Recovered")->colour, AMBER);
    QCOMPARE(pair_of(pairs, "Current")->colour, DOWN_RED);
    QCOMPARE(prsk_chart_note(under), QStringLiteral("worst -20.00% · peak 2024-01-02 → trough 2024-05-06 · still under water"));
    under["drawdown_stats"]["recovered_on"] = "2024-09-30";
    QCOMPARE(pair_of(prsk_drawdown_pairs(under), "Recovered")->colour, MUTED);
    QVERIFY(prsk_chart_note(under).endsWith(QStringLiteral("back to level 2024-09-30")));

    // With no drawdown at all there is nothing to recover from, so the text is a dash instead of
    // "not yet", while the colour stays amber because it follows the missing date. A current value
    // of zero is dim, not red.
    const Json never = Json::parse(R"({"drawdown_stats":{"max_drawdown":null,"current":0}})");
    pairs = prsk_drawdown_pairs(never);
    QCOMPARE(pair_of(pairs, "Max drawdown")->value.toString(), QStringLiteral("—"));
    QCOMPARE(pair_of(pairs, "Max drawdown")->colour, DIM_TEXT);
    QCOMPARE(pair_of(pairs, "Recovered")->value.toString(), QStringLiteral("—"));
    QCOMPARE(pair_of(pairs, "Recovered")->colour, AMBER);
    QCOMPARE(pair_of(pairs, "Current")->colour, DIM_TEXT);
    QCOMPARE(prsk_chart_note(never), QStringLiteral("never under water in this window"));

    // The information ratio is a plain signed number, so 0.42 stays +0.42, while the tracking
    // error and active return are turned into percentages. The contribution sum is absent here and
    // must show a dash, not zero.
    const Json tracking = Json::parse(R"({"tracking":{"tracking_error":0.0412,"information_ratio":0.42,
                                     "active_return_annualized":-0.0173},"risk_budget":{"portfolio_volatility":0.1834}})");
    pairs = prsk_tracking_pairs(tracking);
    QCOMPARE(pair_of(pairs, "Tracking error")->value.toString(), QStringLiteral("4.12%"));
    QCOMPARE(pair_of(pairs, "Info ratio")->value.toString(), QStringLiteral("+0.42"));
    QCOMPARE(pair_of(pairs, "Info ratio")->colour, UP_GREEN);
    QCOMPARE(pair_of(pairs, "Active p.a.")->value.toString(), QStringLiteral("-1.73%"));
    QCOMPARE(pair_of(pairs, "Active p.a.")->colour, DOWN_RED);
    QCOMPARE(pair_of(pairs, "Σ contributions")->value.toString(), QStringLiteral("—"));
    QCOMPARE(pair_of(pairs, "Σ contributions")->colour, MUTED);
    QCOMPARE(pair_of(prsk_tracking_pairs(Json::object()), "Info ratio")->colour, DIM_TEXT);

    // Zero days of coverage wins over the rest of the answer, so no dates or benchmark are needed
    // for this text.
    QCOMPARE(prsk_status(Json::parse(R"({"coverage":{"days":0}})")), QStringLiteral("no priced history — enter trades in PRTU"));
    // The coverage has no securities count, which reads as 0 names, and the null benchmark is
    // spelled out instead of being left off the line.
    QCOMPARE(prsk_status(Json::parse(R"({"from":"2023-01-02","to":"2025-12-31","coverage":{"days":750,"returns":749},
                                        "benchmark":null})")),
             QStringLiteral("2023-01-02 → 2025-12-31 · 750 days · 749 daily returns · 0 names · no benchmark set"));
}

void TestPrskPanel::board_rows_and_drills()
{
    // Each row brings its own trouble: the first is complete with one figure as text, the second
    // has a dot inside its ticker, a zero contribution and few observations, the third has a
    // non-finite weight and no symbol, and the fourth has a symbol with a space and a semicolon in
    // it.
    const Json answer = Json::parse(R"({"risk_budget":{"positions":[
        {"ticker":"EQNR","name":"Equinor","symbol":"EQNR.OL","weight":0.12345,"volatility":"0.2511","contribution":0.032,
         "contribution_pct":0.4,"beta_to_portfolio":1.234,"obs":250},
        {"ticker":"BRK.B","name":"Berkshire","symbol":"BRK.B.US","weight":0.5,"contribution":0,"obs":12,
         "beta_to_portfolio":null},
        {"ticker":"NEW","name":"No listing","weight":"inf","contribution":-0.001},
        {"ticker":"X Y","symbol":"X Y.OL; LOGOUT","obs":30}]}})");
    // This panel is made only to lend its column specs, so the rows are checked against the
    // columns PRSK really uses.
    const PrskPanel panel(fx_.api());
    BoardModel m(find_named<BoardModel>(panel, "board_model")->column_specs());
    m.set_rows(prsk_board_rows(answer));
    QCOMPARE(m.rowCount(), 4);
    // Columns count from 0 in the order ticker, name, weight, volatility, beta, risk contribution,
    // risk share, observations. The weight 0.12345 becomes 12.345 percent and is shown as 12.35.
    QCOMPARE(cell(&m, 0, 2), QStringLiteral("12.35"));
    QCOMPARE(cell(&m, 0, 3), QStringLiteral("25.11"));
    QCOMPARE(cell(&m, 0, 4), QStringLiteral("1.23"));
    QCOMPARE(cell(&m, 0, 5), QStringLiteral("+3.20"));
    QCOMPARE(cell(&m, 1, 5), QStringLiteral("+0.00"));
    QCOMPARE(cell(&m, 2, 5), QStringLiteral("-0.10"));
    QCOMPARE(cell(&m, 2, 2), QStringLiteral("—"));
    QCOMPARE(cell(&m, 1, 4), QStringLiteral("—"));
    QCOMPARE(cell(&m, 0, 7), QStringLiteral("250"));
    // Amber marks a count below 20, such as the 12 in the second row. A missing count stays muted,
    // although the tooltip reads it as 0 and says the covariance is withheld.
    QCOMPARE(colour_at(&m, 0, 7), QColor(MUTED).name());
    QCOMPARE(colour_at(&m, 1, 7), QColor(AMBER).name());
    QCOMPARE(colour_at(&m, 2, 7), QColor(MUTED).name());  // missing
    QCOMPARE(cell(&m, 0, 4, Qt::ToolTipRole), QStringLiteral("covariance with the book over 250 daily returns"));
    QCOMPARE(cell(&m, 1, 4, Qt::ToolTipRole),
             QStringLiteral("12 daily returns — under 20 the covariance is withheld rather than shown thin"));
    QCOMPARE(cell(&m, 2, 4, Qt::ToolTipRole),
             QStringLiteral("0 daily returns — under 20 the covariance is withheld rather than shown thin"));
    // The symbol is split at its last dot, so BRK.B.US becomes BRK.B:US and the dot in the ticker
    // survives. A row whose symbol is missing or malformed gives an empty command, not a partly
    // cleaned one.
    QCOMPARE(m.command_at(0), QStringLiteral("EQNR:OL DES"));
    QCOMPARE(m.command_at(1), QStringLiteral("BRK.B:US DES"));
    QCOMPARE(m.command_at(2), QString());  // no symbol
    QCOMPARE(m.command_at(3), QString());  // not a symbol
    // An array where an object is expected gives no rows and must not throw.
    QVERIFY(prsk_board_rows(Json::array()).isEmpty());
}

void TestPrskPanel::range_start_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("from");
    // The starts are a fixed number of days before 1 March 2026, not the same calendar day: 366
    // days for 1Y, 1096 for 3Y and 1827 for 5Y. That is why 1Y and 5Y land on 28 February but 3Y,
    // which spans a leap day, lands on 1 March.
    QTest::newRow("1Y") << "1Y" << "2025-02-28";
    QTest::newRow("3Y") << "3Y" << "2023-03-01";
    QTest::newRow("5Y") << "5Y" << "2021-02-28";
    QTest::newRow("MAX") << "MAX" << QString();
}

void TestPrskPanel::range_start()
{
    QFETCH(QString, label);
    QFETCH(QString, from);
    const auto day = prsk_range_start(label, QDate(2026, 3, 1));
    // MAX gives no date at all, meaning no lower bound; it is mapped to an empty string so that
    // one column can hold both cases.
    QCOMPARE(day ? day->toString(Qt::ISODate) : QString(), from);
}

// Calls arrived() by hand with the panel's current generation, so the answer is accepted. The
// fourth value, -0.05, is the lowest one to be plotted, at -5. Keeping the point with the bad date
// would pull the minimum to -10, and keeping the fifth value, which has no date, to -20. The
// unreadable "x" becomes 0 and leaves the maximum at 0.
void TestPrskPanel::an_unreadable_drawdown_plots_at_zero()
{
    PrskPanel p(fx_.api());
    p.arrived(Json::parse(R"({"name":"Fixture","coverage":{"days":3,"returns":2,"securities":1},
                              "dates":["2025-01-02","2025-01-03","bad","2025-01-06"],"drawdown":[0,"x",-0.1,-0.05,-0.2],
                              "drawdown_stats":{"max_drawdown":-0.05}})"),
              p.generation());
    QCOMPARE(find_named<MultiLineChart>(p, "chart")->series_count(), 1);
    const auto extent = find_named<MultiLineChart>(p, "chart")->data_extents();
    QCOMPARE(extent.y_max, std::optional<double>(0.0));
    QCOMPARE(extent.y_min, std::optional<double>(-5.0));  // the bad date's point is left out, the last value unpaired
    QVERIFY(find_named<ElidedLabel>(p, "chartNote")->text().startsWith(QStringLiteral("worst -5.00% · ")));
    QCOMPARE(p.display_title(), QStringLiteral("PRSK Fixture"));
    // An answer issued under an older generation is ignored.
    p.arrived(Json::parse(R"({"name":"Old"})"), p.generation() - 1);
    QCOMPARE(p.display_title(), QStringLiteral("PRSK Fixture"));
}

void TestPrskPanel::opens_the_portfolio_named_by_the_argument_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QString() << QStringLiteral("Norway income");
    // The word "second" stands in for an id that is looked up when the row runs.
    QTest::newRow("the second portfolio's id") << QStringLiteral("second") << QStringLiteral("US growth");
    // An unknown id and a text that is no number both fall back to the first portfolio instead of
    // leaving the panel empty or in error.
    QTest::newRow("no such portfolio") << QStringLiteral("99999") << QStringLiteral("Norway income");
    QTest::newRow("not digits") << QStringLiteral("X1") << QStringLiteral("Norway income");
}

void TestPrskPanel::opens_the_portfolio_named_by_the_argument()
{
    QFETCH(QString, arg);
    QFETCH(QString, shown);
    if (arg == QLatin1String("second")) arg = QString::number(portfolio_id(QStringLiteral("US growth")));
    auto p = fx_.open<PrskPanel>(QString(), {.args = arg.isEmpty() ? QStringList{} : QStringList{arg}, .size = {1500, 900}});
    BoardModel* board_model = find_named<BoardModel>(*p, "board_model");
    QCOMPARE(p->display_title(), QStringLiteral("PRSK"));
    // The spy is set before the load, because the portfolio's name has to reach the display title
    // without a title_changed signal.
    QSignalSpy titles(p.get(), &Panel::title_changed);
    QVERIFY2(fx_.wait_painted(*p, [&] { return loaded(*p); }, 30000), qPrintable(p->status_label()->text()));
    QCOMPARE(p->portfolio_box()->currentText(), shown);
    // The args name the portfolio really shown, so after the fallback from 99999 they hold the
    // first portfolio's id and not what was asked for.
    QCOMPARE(p->args(), QStringList{QString::number(*p->current_id())});
    QCOMPARE(p->display_title(), QStringLiteral("PRSK ") + shown);
    QCOMPARE(titles.count(), 0);
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    QVERIFY(p->status_label()->text().contains(QStringLiteral(" · vs ")));
    // The rail: two levels fill the tail block; the book's volatility is a percentage.
    QVERIFY(kv_labels(*find_named<SectionBox>(*p, "tail_block")).at(0).first->text().startsWith(QStringLiteral("VaR 95%")));
    QVERIFY(kv_labels(*find_named<SectionBox>(*p, "tracking_block")).at(3).second->text().endsWith(QLatin1Char('%')));
    // Every position has a weight and a volatility; the shares of the contributions add up.
    double share = 0;
    for (int r = 0; r < board_model->rowCount(); ++r) {
        QVERIFY(cell(board_model, r, 2) != QStringLiteral("—"));
        QVERIFY(cell(board_model, r, 3) != QStringLiteral("—"));
        // The user role gives the unrounded share, which keeps the rounding of many displayed
        // cells out of the sum.
        share += board_model->index(r, 6).data(Qt::UserRole).toDouble();
    }
    // The shares are fractions of the whole risk and add up to 1 within a thousandth. A sum of
    // exactly 0 is accepted too, for a book whose shares are all zero or missing.
    QVERIFY2(qAbs(share - 1.0) < 1e-3 || share == 0, qPrintable(QString::number(share)));
    // Only the row without an argument checks the export and takes the grab, so the artifact is
    // written once.
    if (arg.isEmpty()) {
        const std::optional<QString> csv = p->export_content();
        QVERIFY(csv && csv->startsWith(QStringLiteral("Ticker,Name,Wgt%,Vol%,βport,RiskCtb%,Risk%,Obs")));
        QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("prsk_panel")));
    }
    p->detach();
}

void TestPrskPanel::range_click_asks_for_the_analysis_only()
{
    auto p = open_loaded();
    QVERIFY(p);
    QCOMPARE(p->range(), QStringLiteral("3Y"));
    const QString path = QStringLiteral("/v1/portfolios/%1/risk").arg(*p->current_id());
    // Both counts are taken after the load, so what follows counts only the requests caused by the
    // clicks.
    const int risk = fx_.server().answered("GET", path);
    const int lists = fx_.server().answered("GET", QStringLiteral("/v1/portfolios"));
    const QString three_years = wire::text_or_empty(*p->payload(), "from");
    QTest::mouseClick(find_button<ElidedButton>(*p, QStringLiteral("MAX")), Qt::LeftButton);
    // ISO dates sort as text in date order, so a plain string comparison shows that the window now
    // starts earlier. Until the new answer lands, the payload still holds the three-year one and
    // the condition stays false.
    QTRY_VERIFY_WITH_TIMEOUT(wire::text_or_empty(*p->payload(), "from") < three_years, 20000);
    QCOMPARE(fx_.server().answered("GET", path), risk + 1);
    QTest::mouseClick(find_button<ElidedButton>(*p, QStringLiteral("1Y")), Qt::LeftButton);
    // The same 366 days as the 1Y range. The comparison is "not before", since the first day in
    // the answer may be later than the start asked for.
    const QString year_ago = app_clock::today().addDays(-366).toString(Qt::ISODate);
    QTRY_VERIFY_WITH_TIMEOUT(wire::text_or_empty(*p->payload(), "from") >= year_ago, 20000);
    // The checked button again re-asks too.
    QTest::mouseClick(find_button<ElidedButton>(*p, QStringLiteral("1Y")), Qt::LeftButton);
    // Three more than the baseline: MAX, 1Y and 1Y again. The last click leaves the window start
    // unchanged, so the server's count is the only sign to wait for.
    QTRY_COMPARE_WITH_TIMEOUT(fx_.server().answered("GET", path), risk + 3, 20000);
    // An unchanged list count shows that none of the clicks fetched the portfolios again.
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/portfolios")), lists);
    QVERIFY(find_button<ElidedButton>(*p, QStringLiteral("1Y"))->isChecked());
    p->detach();
}

void TestPrskPanel::only_the_newest_pick_is_drawn()
{
    auto p = open_loaded();
    QVERIFY(p);
    QCOMPARE(p->portfolio_box()->count(), 3);
    const int before = p->analysis_requests();
    // The two picks follow each other without a return to the event loop, so both analyses are
    // asked for before either answer can be handled. The one for US growth is out of date by the
    // time it arrives and must not be drawn.
    p->portfolio_box()->setCurrentIndex(1);  // US growth, then straight on to the first again
    p->portfolio_box()->setCurrentIndex(0);
    QCOMPARE(p->analysis_requests(), before + 2);
    QTRY_VERIFY_WITH_TIMEOUT(fx_.server().answered("GET", QStringLiteral("/v1/portfolios/%1/risk")
                                                              .arg(p->portfolio_box()->itemData(1).toLongLong())) > 0,
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 20000);
    QCOMPARE(p->display_title(), QStringLiteral("PRSK Norway income"));
    QCOMPARE(p->args(), QStringList{QString::number(p->portfolio_box()->itemData(0).toLongLong())});
    p->detach();
}

void TestPrskPanel::reload_keeps_the_portfolio_shown()
{
    const qint64 us = portfolio_id(QStringLiteral("US growth"));
    auto p = open_loaded({QString::number(us)});
    QVERIFY(p);
    // The spy starts after the load, so the first filling of the box is not counted. Refilling it
    // during the reload must not look like a pick by the user, and the second portfolio must stay
    // selected though it is not the first in the list.
    QSignalSpy picks(p->portfolio_box(), &QComboBox::currentIndexChanged);
    const int lists = fx_.server().answered("GET", QStringLiteral("/v1/portfolios"));
    p->reload();
    QTRY_COMPARE_WITH_TIMEOUT(fx_.server().answered("GET", QStringLiteral("/v1/portfolios")), lists + 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(*p), 20000);
    QCOMPARE(*p->current_id(), us);
    QCOMPARE(picks.count(), 0);
    p->detach();
}

void TestPrskPanel::other_account_sees_nothing_of_the_demo_account()
{
    const qint64 demo = portfolio_id(QStringLiteral("Norway income"));
    QVERIFY(demo > 0);
    const QString token = fx_.server().new_account(QStringLiteral("prsk-second@tavrel.test"));
    QVERIFY(!token.isEmpty());
    ApiClient api(fx_.server().base_url(), token);
    // Declared after its client, the panel is destroyed before it, so it never outlives the client
    // it was given.
    PrskPanel p(api);
    p.resize(1200, 700);
    p.show();
    // The demo account's id is passed on purpose: it must not show up as a portfolio here nor lead
    // to a request for its analysis.
    p.set_context(std::nullopt, {QString::number(demo)});
    QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("no portfolios — create one in PRTU"), 20000);
    QVERIFY(!PanelFixture::error_coloured(p.status_label()));
    QCOMPARE(p.portfolio_box()->count(), 0);
    QCOMPARE(p.analysis_requests(), 0);
    QCOMPARE(find_named<BoardModel>(p, "board_model")->rowCount(), 0);
    QCOMPARE(find_named<MultiLineChart>(p, "chart")->series_count(), 0);
    // The rail's labels are hidden when there is no data, not removed, so the test looks for
    // hidden ones and not for an empty block.
    for (const KvPair& pair : kv_labels(*find_named<SectionBox>(p, "tail_block"))) QVERIFY(pair.first->isHidden());
    // Asked directly, the demo account's portfolio does not exist for this account.
    RequesterId own(QStringLiteral("prsk-test:"));
    std::optional<int> status;
    bool answered = false;
    // Both callbacks set the flag, so an unexpected success also ends the wait; the status is then
    // still empty and the comparison with 404 fails at once instead of timing out.
    api.get(own, QStringLiteral("/v1/portfolios/%1/risk").arg(demo), [&](const Json&) { answered = true; },
            [&](const ApiError& e) {
                status = e.status;
                answered = true;
            });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QCOMPARE(status, std::optional<int>(404));
    // A malformed window start is refused.
    std::optional<ApiError> refused;
    answered = false;
    // This goes through the demo account's own client, which may read the portfolio, so the
    // refusal can only be about the date with its month 13.
    fx_.api().get(own, QStringLiteral("/v1/portfolios/%1/risk").arg(demo), {{QStringLiteral("from"), QStringLiteral("2024-13-01")}},
                  [&](const Json&) { answered = true; },
                  [&](const ApiError& e) {
                      refused = e;
                      answered = true;
                  });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QVERIFY(refused);
    QCOMPARE(refused->status, std::optional<int>(422));
    p.detach();
}

void TestPrskPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    // Four kinds of fault on two requests make eight rows. The path of the analysis contains an
    // id, so its rows carry the word "risk", which the test replaces once a portfolio is loaded.
    for (const char* kind : {"500", "stall", "truncate", "wrong_types"}) {
        QTest::newRow(qPrintable(QStringLiteral("list %1").arg(QLatin1String(kind)))) << QStringLiteral("/v1/portfolios")
                                                                                      << QString::fromLatin1(kind);
        QTest::newRow(qPrintable(QStringLiteral("risk %1").arg(QLatin1String(kind)))) << QStringLiteral("risk")
                                                                                      << QString::fromLatin1(kind);
    }
}

void TestPrskPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    auto p = open_loaded();
    QVERIFY(p);
    const int rows = find_named<BoardModel>(*p, "board_model")->rowCount();
    if (path == QLatin1String("risk")) path = QStringLiteral("/v1/portfolios/%1/risk").arg(*p->current_id());
    // The fault is set only after a good load, so there are figures on screen whose survival can
    // be checked.
    QVERIFY(fx_.fault(path, kind));
    p->reload();
    // The loading text is ruled out so that the check waits for the final message. A stalled
    // answer fails after the shortened two seconds, well inside this limit.
    QTRY_VERIFY_WITH_TIMEOUT(PanelFixture::error_coloured(p->status_label()) &&
                                 p->status_label()->text() != QStringLiteral("loading…"),
                             20000);
    QVERIFY(!p->status_label()->text().isEmpty());
    // What was shown stays; the controls stay usable.
    QCOMPARE(find_named<BoardModel>(*p, "board_model")->rowCount(), rows);
    QCOMPARE(p->display_title(), QStringLiteral("PRSK Norway income"));
    QVERIFY(p->portfolio_box()->isEnabled());
    QVERIFY(find_button<ElidedButton>(*p, QStringLiteral("1Y"))->isEnabled());
    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_button<ElidedButton>(*p, QStringLiteral("3Y")), Qt::LeftButton);
    // A range click asks for the analysis alone, so after a failed list the list has to be fetched
    // again by a reload.
    if (path == QLatin1String("/v1/portfolios")) p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!PanelFixture::error_coloured(p->status_label()) && loaded(*p), 20000);
    p->detach();
}

void TestPrskPanel::a_failed_analysis_after_a_pick_clears_the_boards()
{
    auto p = open_loaded();
    QVERIFY(p);
    const qint64 us = p->portfolio_box()->itemData(1).toLongLong();
    // Only the second portfolio's analysis is made to fail, so the first one stays loaded until
    // the pick.
    QVERIFY(fx_.fault(QStringLiteral("/v1/portfolios/%1/risk").arg(us), QStringLiteral("500")));
    p->portfolio_box()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(PanelFixture::error_coloured(p->status_label()), 20000);
    // Norway income's figures never stand under US growth's name.
    QCOMPARE(find_named<BoardModel>(*p, "board_model")->rowCount(), 0);
    // Unlike a failed reload of the same portfolio, which keeps its figures, a failed pick of
    // another one has to empty the board, the chart and the rail, and the title drops back to the
    // bare PRSK.
    QCOMPARE(find_named<MultiLineChart>(*p, "chart")->series_count(), 0);
    QCOMPARE(p->display_title(), QStringLiteral("PRSK"));
    for (const KvPair& pair : kv_labels(*find_named<SectionBox>(*p, "drawdown_block"))) QVERIFY(pair.first->isHidden());
    p->detach();
}

QTEST_MAIN(TestPrskPanel)
#include "test_prsk_panel.moc"
