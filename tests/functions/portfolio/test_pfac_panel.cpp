// PFAC against the real stand-in: the demo account's portfolios load with the characteristics
// against the benchmark's members, the sector tilts and the holdings; a portfolio without
// holdings says so; another account sees nothing of the demo account's portfolios; faults land
// on the status line and stay there until the next load. The tilt rules, colours and tooltips
// run on fixtures.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/portfolio/pfac_panel.h"
#include "core/requester.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "core/palette.h"
#include "widgets/column_spec.h"
#include "core/wire.h"

using namespace functions::portfolio;
using Json = nlohmann::ordered_json;

namespace {

// The default role reads the text that the table shows; tooltip checks pass their own role.
QString cell(const QAbstractItemModel* m, int row, int column, int role = Qt::DisplayRole)
{
    return m->index(row, column).data(role).toString();
}

// Gives the text colour as #rrggbb. It suits only cells that set a colour; a cell without one is
// checked through isValid() in holdings_and_sectors.
QString colour_at(const QAbstractItemModel* m, int row, int column)
{
    return colour_of(m->index(row, column).data(Qt::ForegroundRole)).name();
}

// Builds one factor entry in the shape the server sends, with coverage fixed at 3 of 4 names,
// which the tooltip checks rely on. value and median are Json so that a test can pass a number,
// text or null; a null median stands for none.
Json factor(const char* key, const char* kind, Json value, Json covered, Json median = nullptr)
{
    return Json{{"key", key},           {"label", key},          {"kind", kind},  {"value", std::move(value)},
                {"median", std::move(median)}, {"method", "harmonic"}, {"covered_weight", std::move(covered)},
                {"covered_names", 3},   {"names", 4}};
}

// Asks for rows on both boards and the wording of an answer with weighted holdings. A portfolio
// without holdings therefore never counts as loaded, and its test waits for the status text
// instead.
bool loaded(const PfacPanel& p)
{
    return p.payload() && find_named<BoardModel>(p, "board_model")->rowCount() > 0 && find_named<BoardModel>(p, "holdings_model")->rowCount() > 0 &&
           p.status_label()->text().contains(QStringLiteral(" weighted holdings vs "));
}

}  // namespace

// The fixture tests push JSON literals through the row builders into separate models, and the
// others open panels on the shared server of fx_. They can run in any order as long as no fault
// outlives its test.
class TestPfacPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after each test and each data row, even when a check has failed midway and the test
    // never reached its own clear_faults().
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void tilts_data();
    void tilts();
    void median_rows_and_a_missing_benchmark_side();
    void holdings_and_sectors();
    void rail_and_status();

    void opens_on_the_demo_portfolio();
    void a_portfolio_without_holdings();
    void other_account_gets_no_analysis();
    void server_faults_data();
    void server_faults();

private:
    std::unique_ptr<PfacPanel> open_loaded(const QStringList& args = {});

    PanelFixture fx_;
};

void TestPfacPanel::initTestCase()
{
    QVERIFY(fx_.start());
    QVERIFY(open_loaded());  // the stand-in's histories and snapshots are made once
    // Comes after the first load on purpose: making the histories and snapshots must not run under
    // the test timeouts.
    fx_.api().set_timeouts_for_testing(3, 2);
}

// Hands back null instead of failing by itself, so each caller has to check the result with
// QVERIFY. The panel counts as open only once it is both loaded and painted, with 30 seconds
// allowed for that.
std::unique_ptr<PfacPanel> TestPfacPanel::open_loaded(const QStringList& args)
{
    auto p = fx_.open<PfacPanel>(QString(), {.args = args, .size = {1500, 900}});
    if (!p || !fx_.wait_painted(*p, [&] { return loaded(*p); }, 30000)) return nullptr;
    return p;
}

// p and b are the portfolio's and the benchmark's levels, cp and cb the shares of weight that
// carry the metric on each side. tip belongs to the tilt cell, and the last two columns to the
// benchmark's coverage cell.
void TestPfacPanel::tilts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("cp");
    QTest::addColumn<double>("cb");
    QTest::addColumn<QString>("tilt");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("cov_b");
    QTest::addColumn<QString>("cov_b_colour");
    QTest::newRow("equal rates") << "rate" << 0.12 << 0.12 << 0.9 << 0.8 << "+0.00pp" << DOWN_RED << "" << "80" << MUTED;
    // Rates are fractions and their tilt is in percentage points: 0.15 - 0.12 = 0.03 is shown as
    // +3.00pp, in green.
    QTest::newRow("higher rate") << "rate" << 0.15 << 0.12 << 0.9 << 0.8 << "+3.00pp" << UP_GREEN << "" << "80" << MUTED;
    // Coverage of 0.9 against 0.5 differs by 40 points. The tilt is still shown, but it loses its
    // green and gets a tooltip that says why.
    QTest::newRow("wide gap") << "rate" << 0.15 << 0.12 << 0.9 << 0.5 << "+3.00pp" << MUTED
                              << "coverage differs by 40 points — this compares two different subsets" << "50" << AMBER;
    // 0.9 - 0.65 is 25 points, which still passes as comparable: no tooltip and no muting. The
    // tilt of a multiple is the plain difference, 8 - 32 = -24.
    QTest::newRow("a gap of exactly 25 points") << "multiple" << 8.0 << 32.0 << 0.9 << 0.65 << "-24.00x" << WHITE << ""
                                                << "65" << MUTED;
    // 0.595 is printed as 60 but coloured as thin, so the colour has to be chosen from the
    // unrounded weight.
    QTest::newRow("thin by the value, not the text") << "multiple" << 8.0 << 8.0 << 0.7 << 0.595 << "+0.00x" << WHITE << ""
                                                     << "60" << AMBER;
    // Size is compared as a ratio, not a difference: 50e9 / 200e9 - 1 = -0.75, shown as -75.0%.
    QTest::newRow("size") << "size" << 50e9 << 200e9 << 1.0 << 1.0 << "-75.0%" << WHITE << "" << "100" << MUTED;
    // A benchmark size of zero would be a division by zero, so the tilt is a dash.
    QTest::newRow("size against zero") << "size" << 50e9 << 0.0 << 1.0 << 1.0 << "—" << WHITE << "" << "100" << MUTED;
    // An unknown kind is scaled like a rate, 1.5 - 1.0 = 0.5 giving +50.00pp, but without the
    // green or red.
    QTest::newRow("another kind") << "score" << 1.5 << 1.0 << 1.0 << 1.0 << "+50.00pp" << WHITE << "" << "100" << MUTED;
}

void TestPfacPanel::tilts()
{
    QFETCH(QString, kind);
    QFETCH(double, p);
    QFETCH(double, b);
    QFETCH(double, cp);
    QFETCH(double, cb);
    Json answer = Json::object();
    answer["portfolio"] = Json::array({factor("f", kind.toUtf8().constData(), p, cp)});
    // std::to_string sends the benchmark's level as text, 0.12 as "0.120000", so every row also
    // checks that numbers in strings are read.
    answer["benchmark_factors"] = Json::array({factor("f", kind.toUtf8().constData(), std::to_string(b), cb)});
    // Only the column specs are taken from this panel; the rows under test live in the model
    // below, and nothing is loaded.
    const PfacPanel panel(fx_.api());
    BoardModel m(find_named<BoardModel>(panel, "board_model")->column_specs());
    m.set_rows(pfac_board_rows(answer));
    QCOMPARE(m.rowCount(), 1);
    QTEST(cell(&m, 0, 3), "tilt");
    QTEST(colour_at(&m, 0, 3), "colour");
    QTEST(cell(&m, 0, 3, Qt::ToolTipRole), "tip");
    QTEST(cell(&m, 0, 6), "cov_b");
    QFETCH(QString, cov_b_colour);
    // The expected colour goes through QColor as well, so both sides are compared in the same
    // #rrggbb form.
    QCOMPARE(colour_at(&m, 0, 6), QColor(cov_b_colour).name());
    // Shows that the cell uses pfac_format for its kind. The fixed texts of that format are
    // checked in the next test.
    QCOMPARE(cell(&m, 0, 1), pfac_format(kind, p));
    QCOMPARE(colour_at(&m, 0, 4), QColor(MUTED).name());
}

void TestPfacPanel::median_rows_and_a_missing_benchmark_side()
{
    Json answer = Json::object();
    // A median on either side is enough for a median row. pe has its own 0, cap has only the
    // benchmark's 9.5e10, and roe has none, so it gets a single row.
    answer["portfolio"] = Json::array({factor("pe", "multiple", 12.5, 0.8, 0), factor("roe", "rate", 0.18, 0.9),
                                       factor("cap", "size", 3.2e11, 1.0, nullptr)});
    // cap is third on the portfolio's side and first here, so the two sides must be matched by key
    // and not by position.
    answer["benchmark_factors"] = Json::array({factor("cap", "size", "1.6e11", 1.0, 9.5e10)});
    const PfacPanel panel(fx_.api());
    BoardModel m(find_named<BoardModel>(panel, "board_model")->column_specs());
    m.set_rows(pfac_board_rows(answer));
    // pe, its median row (a median of 0 counts), roe, cap, cap's median row.
    QCOMPARE(m.rowCount(), 5);
    QCOMPARE(cell(&m, 1, 0), QStringLiteral("  median"));
    QCOMPARE(cell(&m, 1, 1), QStringLiteral("0.00"));
    QCOMPARE(cell(&m, 1, 2), QStringLiteral("—"));
    QCOMPARE(cell(&m, 1, 3), QStringLiteral("—"));
    // The dash of a median row is muted, while the dash of a factor without a benchmark side, two
    // rows further on, uses the dimmer DIM_TEXT.
    QCOMPARE(colour_at(&m, 1, 3), QColor(MUTED).name());
    QCOMPARE(cell(&m, 1, 4), QStringLiteral("median"));
    QCOMPARE(cell(&m, 1, 5), QStringLiteral("—"));
    QCOMPARE(cell(&m, 1, 5, Qt::ToolTipRole), QString());
    // No benchmark side: no level, no tilt, no coverage, a tooltip of none.
    QCOMPARE(cell(&m, 2, 1), QStringLiteral("18.00"));
    QCOMPARE(cell(&m, 2, 2), QStringLiteral("—"));
    QCOMPARE(cell(&m, 2, 3), QStringLiteral("—"));
    QCOMPARE(colour_at(&m, 2, 3), QColor(DIM_TEXT).name());
    QCOMPARE(cell(&m, 2, 6), QStringLiteral("—"));
    QCOMPARE(cell(&m, 2, 6, Qt::ToolTipRole), QStringLiteral("0 of 0 members carry this metric"));
    QCOMPARE(cell(&m, 2, 5, Qt::ToolTipRole), QStringLiteral("3 of 4 holdings carry this metric"));
    QCOMPARE(cell(&m, 3, 1), QStringLiteral("320.00B"));
    // 3.2e11 / 1.6e11 - 1 = 1, hence +100.0%; the benchmark's number came as text.
    QCOMPARE(cell(&m, 3, 3), QStringLiteral("+100.0%"));
    QCOMPARE(cell(&m, 4, 2), QStringLiteral("95.00B"));
}

void TestPfacPanel::holdings_and_sectors()
{
    // One holding is complete, one has a null metric, and the last lacks symbol, sector and values
    // and has a weight that overflows. All three must still get a row.
    const Json answer = Json::parse(R"({"positions":[
        {"ticker":"EQNR","name":"Equinor","sector":"Energy","weight":0.25,"symbol":"EQNR.OL",
         "values":{"pe_ttm":"7.5","pb":1.9,"roe":0.21,"market_cap":8.1e10,"weight":0.99}},
        {"ticker":"AAPL","name":"Apple","sector":"Technology","weight":0.1,"symbol":"AAPL.US","values":{"pe_ttm":null}},
        {"ticker":"ZZ","name":"No symbol","weight":"1e999"}],
        "sectors":[{"sector":"Energy","portfolio":0.4,"benchmark":0.25,"active":0.15},
                   {"sector":"Finance","portfolio":0.1,"benchmark":0.3,"active":-0.2},
                   {"sector":"Other","portfolio":0.1,"benchmark":null,"active":null}]})");
    PfacPanel panel(fx_.api());
    BoardModel h(find_named<BoardModel>(panel, "holdings_model")->column_specs());
    h.set_rows(pfac_holding_rows(answer));
    QCOMPARE(h.rowCount(), 3);
    // The holding's own weight of 0.25 would read 25.00; the 0.99 inside values replaces it.
    QCOMPARE(cell(&h, 0, 3), QStringLiteral("99.00"));  // a metric of the same name overrides
    QCOMPARE(cell(&h, 0, 4), QStringLiteral("7.50"));
    QCOMPARE(cell(&h, 0, 7), QStringLiteral("21.00"));
    QCOMPARE(cell(&h, 0, 11), QStringLiteral("81.00B"));
    QCOMPARE(cell(&h, 1, 4), QStringLiteral("—"));
    QCOMPARE(cell(&h, 2, 3), QStringLiteral("—"));
    QCOMPARE(colour_at(&h, 0, 2), QColor(MUTED).name());
    // The command is built from the symbol, with its dot turned into a colon: EQNR.OL becomes
    // EQNR:OL. The third holding has no symbol and so no command, although it has a ticker.
    QCOMPARE(h.command_at(0), QStringLiteral("EQNR:OL DES"));
    QCOMPARE(h.command_at(1), QStringLiteral("AAPL:US DES"));
    QCOMPARE(h.command_at(2), QString());
    BoardModel s(find_named<BoardModel>(panel, "sector_model")->column_specs());
    s.set_rows(pfac_sector_rows(answer));
    // active is a fraction shown in points with its sign: 0.15 becomes +15.00 and -0.2 becomes
    // -20.00.
    QCOMPARE(cell(&s, 0, 3), QStringLiteral("+15.00"));
    QCOMPARE(colour_at(&s, 0, 3), QColor(UP_GREEN).name());
    QCOMPARE(cell(&s, 1, 3), QStringLiteral("-20.00"));
    QCOMPARE(colour_at(&s, 1, 3), QColor(DOWN_RED).name());
    QCOMPARE(cell(&s, 2, 3), QStringLiteral("—"));
    // With no active weight the cell sets no colour at all. This is checked on the raw value
    // because colour_at would always return some name.
    QVERIFY(!s.index(2, 3).data(Qt::ForegroundRole).isValid());
}

void TestPfacPanel::rail_and_status()
{
    const Json none = Json::parse(R"({"coverage":{"positions":2,"weighted":0},"benchmark":null})");
    // Two positions exist, but none has a weight. The weighted count decides this message, not the
    // number of positions.
    QCOMPARE(pfac_status(none), QStringLiteral("no priced holdings — enter trades in PRTU"));
    const KvEntries basis = pfac_basis_pairs(none);
    QCOMPARE(basis.at(0).value.toString(), QStringLiteral("none set"));
    QCOMPARE(basis.at(0).colour, AMBER);
    QCOMPARE(basis.at(2).value.toString(), QStringLiteral("—"));
    const Json some = Json::parse(R"({"coverage":{"positions":9,"priced":9,"weighted":8,"members":28,"members_resolved":27,
        "members_weighted":27,"unresolved":1},"benchmark":{"ticker":"OSEBX"},"asof":"2026-12-24"})");
    // The sentence uses the weighted counts, 8 of the 9 positions and 27 of the 28 members, so
    // what was left out is not claimed.
    QCOMPARE(pfac_status(some), QStringLiteral("8 weighted holdings vs OSEBX · 27 members cap-weighted · metrics asof 2026-12-24"));
    const KvEntries coverage = pfac_coverage_pairs(some);
    QCOMPARE(coverage.size(), 7);
    // The leading spaces are part of the key. One unresolved member turns the entry amber; the
    // fixture without that field keeps it muted.
    QCOMPARE(coverage.at(6).key, QStringLiteral("  unresolved"));
    QCOMPARE(coverage.at(6).colour, AMBER);
    QCOMPARE(pfac_coverage_pairs(none).at(6).colour, MUTED);
    // Without a benchmark the status says where to set one and leaves the member count out, and a
    // missing date shows as a dash.
    QCOMPARE(pfac_status(Json::parse(R"({"coverage":{"weighted":3}})")),
             QStringLiteral("3 weighted holdings vs no benchmark set — set one in PRTU for the tilt column · metrics asof —"));
}

void TestPfacPanel::opens_on_the_demo_portfolio()
{
    auto p = open_loaded();
    QVERIFY(p);
    BoardModel* board_model = find_named<BoardModel>(*p, "board_model");
    QCOMPARE(p->portfolio_box()->currentText(), QStringLiteral("Norway income"));
    QCOMPARE(p->display_title(), QStringLiteral("PFAC Norway income"));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    QVERIFY(p->status_label()->text().contains(QStringLiteral(" vs OSEBX · ")));
    // Every book factor is set against the index's side: a level on both and a tilt.
    int factors = 0;
    for (int r = 0; r < board_model->rowCount(); ++r) {
        // Median rows carry the two-space indent and have a dash for their tilt, so they would
        // fail the checks below.
        if (cell(board_model, r, 0).startsWith(QStringLiteral("  "))) continue;
        ++factors;
        QVERIFY2(cell(board_model, r, 2) != QStringLiteral("—"), qPrintable(cell(board_model, r, 0)));
        QVERIFY(cell(board_model, r, 3) != QStringLiteral("—"));
    }
    // Guards the loop above, which would also pass if the board held nothing but median rows.
    QVERIFY(factors >= 8);
    QVERIFY(find_named<BoardModel>(*p, "sector_model")->rowCount() > 1);
    QCOMPARE(find_named<BoardModel>(*p, "holdings_model")->command_at(0).right(4), QStringLiteral(" DES"));
    // The export is the characteristics board, median rows included.
    const std::optional<QString> csv = p->export_content();
    QVERIFY(csv && csv->startsWith(QStringLiteral("Factor,Portfolio,Benchmark,Tilt,Method,Cov%P,Cov%B")));
    QVERIFY(csv->contains(QStringLiteral("  median")));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("pfac_panel")));
    p->detach();
}

void TestPfacPanel::a_portfolio_without_holdings()
{
    auto p = open_loaded();
    QVERIFY(p);
    const int watch = p->portfolio_box()->findText(QStringLiteral("Watch money"));
    // findText returns -1 for a missing name, and setting that index would just clear the
    // selection.
    QVERIFY(watch >= 0);
    p->portfolio_box()->setCurrentIndex(watch);
    // Waiting for this text comes first, since the holdings of the previous portfolio may still be
    // on the board until the new answer lands.
    QTRY_COMPARE_WITH_TIMEOUT(p->status_label()->text(), QStringLiteral("no priced holdings — enter trades in PRTU"), 20000);
    // An answer without holdings empties the board, unlike a fault, which leaves the old rows in
    // place.
    QCOMPARE(find_named<BoardModel>(*p, "holdings_model")->rowCount(), 0);
    // The panel's arguments follow the selection: the id as text, the same form that set_context
    // takes.
    QCOMPARE(p->args(), QStringList{QString::number(*p->current_id())});
    p->detach();
}

void TestPfacPanel::other_account_gets_no_analysis()
{
    auto demo_panel = open_loaded();
    QVERIFY(demo_panel);
    const qint64 demo = *demo_panel->current_id();
    const QString token = fx_.server().new_account(QStringLiteral("pfac-second@tavrel.test"));
    QVERIFY(!token.isEmpty());
    ApiClient api(fx_.server().base_url(), token);
    RequesterId own(QStringLiteral("pfac-test:"));
    std::optional<int> status;
    bool answered = false;
    api.get(own, QStringLiteral("/v1/portfolios/%1/factors").arg(demo), [&](const Json&) { answered = true; },
            [&](const ApiError& e) {
                status = e.status;
                answered = true;
            });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    // If the request succeeds by mistake, status stays empty and reads as 0, so the comparison
    // fails cleanly.
    QCOMPARE(status.value_or(0), 404);
    PfacPanel p(api);
    p.set_context(std::nullopt, {QString::number(demo)});
    // Once this text is up the list has been answered, and only then does a count of zero analysis
    // requests mean anything.
    QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("no portfolios — create one in PRTU"), 20000);
    QCOMPARE(p.analysis_requests(), 0);
    // This panel is never shown, so isVisible() would be false for all its labels. isHidden() is
    // true only for those that were hidden explicitly.
    for (const KvPair& pair : kv_labels(*find_named<SectionBox>(p, "coverage_block"))) QVERIFY(pair.first->isHidden());
    p.detach();
}

// Each of the four fault kinds hits the list and the analysis in turn, eight rows in all. The word
// "factors" is replaced in the test by the full path, once the portfolio's id is known.
void TestPfacPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"500", "stall", "truncate", "wrong_types"}) {
        QTest::newRow(qPrintable(QStringLiteral("list %1").arg(QLatin1String(kind)))) << QStringLiteral("/v1/portfolios")
                                                                                      << QString::fromLatin1(kind);
        QTest::newRow(qPrintable(QStringLiteral("factors %1").arg(QLatin1String(kind)))) << QStringLiteral("factors")
                                                                                         << QString::fromLatin1(kind);
    }
}

void TestPfacPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    auto p = open_loaded();
    QVERIFY(p);
    const int rows = find_named<BoardModel>(*p, "board_model")->rowCount();
    if (path == QLatin1String("factors")) path = QStringLiteral("/v1/portfolios/%1/factors").arg(*p->current_id());
    QVERIFY(fx_.fault(path, kind));
    p->reload();
    // Waits for the error itself; the text check rules out the moment when the new load has only
    // just begun.
    QTRY_VERIFY_WITH_TIMEOUT(PanelFixture::error_coloured(p->status_label()) &&
                                 p->status_label()->text() != QStringLiteral("loading…"),
                             20000);
    QCOMPARE(find_named<BoardModel>(*p, "board_model")->rowCount(), rows);
    // The portfolio box must stay usable after a fault, or the user could not pick another
    // portfolio.
    QVERIFY(p->portfolio_box()->isEnabled());
    QVERIFY(fx_.clear_faults());
    // reload() asks for the list and then the analysis, so it recovers from a fault on either
    // path. The fault has to be cleared first, or this load would fail as well.
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!PanelFixture::error_coloured(p->status_label()) && loaded(*p), 20000);
    p->detach();
}

// The panels are widgets and need the full QApplication that this macro creates.
QTEST_MAIN(TestPfacPanel)
#include "test_pfac_panel.moc"
