// CORR against the real stand-in: the typed-list scope (own security first, repeats dropped,
// at most 24 names), the peer scope, the grid's text and tint, the pair chart that follows the
// window, the HS drill-down, the export, the reader on malformed answers, the route's refusals
// and the error paths through the fault switch.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/charting/corr_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/shown_pairs.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

using namespace functions::charting;
using Json = nlohmann::ordered_json;

// Checks the correlation panel at three levels: the cell text, tint and grid model by themselves,
// the reader on hand-written JSON, and the whole panel against the server the fixture starts. In
// the panel tests a scope, typed or peers, settles the ids; the answer then fills the grid,
// rankings, coverage and status line. Clicking a cell off the diagonal asks again with that pair
// and opens its chart, and a double click sends a command. Grid coordinates count the name column
// as column 0, so the diagonal of row r is column r + 1. An old answer stays in place until the
// next arrives, so waits after a change look for something the new answer alone can show.
class TestCorrPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // Runs after each test function and each data row, so a fault left behind by a failed row
    // cannot reach the next one.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void cell_text_and_tint_data();
    void cell_text_and_tint();
    void typed_list_scope();
    void many_typed_symbols();
    void peer_scope();
    void pair_chart_follows_the_window();
    void drill_down_and_export();
    void reader_on_malformed_answers_data();
    void reader_on_malformed_answers();
    void route_refuses_bad_input_data();
    void route_refuses_bad_input();
    void server_faults_data();
    void server_faults();
    void grabs();

private:
    // The own security is MOWI:OL throughout, so it is the first name in each grid opened this way
    // and the typed arguments follow it.
    std::unique_ptr<CorrPanel> open_typed(const QStringList& args)
    {
        auto p = fx_.open<CorrPanel>(QStringLiteral("MOWI:OL"), {.args = args, .size = {1400, 860}});
        return p;
    }
    PanelFixture fx_;
};

// The expected alphas fit 30 + 110 × |r| with |r| held at 1 and the fraction dropped: 0.15 gives
// 46.5, so 46; -0.5 gives 85; 1.0 and 1.7 both give 140. Positive values are red and negative ones
// green.
void TestCorrPanel::cell_text_and_tint_data()
{
    QTest::addColumn<QVariant>("r");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alpha");  // 0: no tint
    QTest::addColumn<bool>("red");
    QTest::newRow("null") << QVariant() << "—" << 0 << false;
    QTest::newRow("diagonal") << QVariant(1.0) << "+1.00" << 140 << true;
    QTest::newRow("at the floor") << QVariant(0.15) << "+0.15" << 46 << true;
    // The floor is tested on the value, not on its rounded text: 0.149 also reads +0.15 but gets
    // no tint.
    QTest::newRow("under the floor") << QVariant(0.149) << "+0.15" << 0 << false;
    QTest::newRow("negative") << QVariant(-0.5) << "-0.50" << 85 << false;
    QTest::newRow("beyond one") << QVariant(1.7) << "+1.70" << 140 << true;
}

void TestCorrPanel::cell_text_and_tint()
{
    QFETCH(QVariant, r);
    QFETCH(QString, text);
    QFETCH(int, alpha);
    QFETCH(bool, red);
    // An invalid QVariant stands for a missing correlation and becomes an empty optional.
    const std::optional<double> v = r.isValid() ? std::optional<double>(r.toDouble()) : std::nullopt;
    QCOMPARE(corr_cell_text(v), text);
    const std::optional<QColor> tint = corr_tint(v);
    QCOMPARE(tint ? tint->alpha() : 0, alpha);
    // rgb() leaves the alpha out, so this compares the hue alone; the strength was checked on the
    // line above.
    if (tint) QCOMPARE(tint->rgb(), QColor(red ? DOWN_RED : UP_GREEN).rgb());

    MatrixModel m;
    // A two-name grid with the tested value in both cells off the diagonal, and 7 shared
    // observations there against 10 on the diagonal.
    m.set_matrix({QStringLiteral("A"), QStringLiteral("B")}, {1, 2}, {{1.0, v}, {v, 1.0}}, {{10, 7}, {7, 10}});
    // Column 0 holds the names, so (0, 2) is row A against column B.
    QCOMPARE(m.data(m.index(0, 2)).toString(), text);
    QCOMPARE(m.data(m.index(0, 2), Qt::ForegroundRole).value<QColor>(), QColor(v ? WHITE : MUTED));
    // A cell without tint must still return the panel's background, not an empty value.
    QCOMPARE(m.data(m.index(0, 2), Qt::BackgroundRole).value<QColor>(), tint.value_or(QColor(PANEL_BG)));
    QCOMPARE(m.data(m.index(0, 2), Qt::ToolTipRole).toString(), QStringLiteral("A / B — 7 paired observations"));
    QVERIFY(!m.pair_at(0, 1));  // the diagonal
    QVERIFY(!m.pair_at(0, 0));  // the name column
    // Row 1, column 1 is B against A. The row's id comes first, so the pair is {2, 1}.
    QCOMPARE(m.pair_at(1, 1), (std::optional<std::pair<qint64, qint64>>(std::pair<qint64, qint64>{2, 1})));
}

// Of the five typed symbols the second SALM and the own MOWI are dropped as repeats, and NOSUCH:OL
// adds no name. MOWI, SALM and DNB remain, in typed order behind the own security.
void TestCorrPanel::typed_list_scope()
{
    auto corr = open_typed({QStringLiteral("SALM:OL"), QStringLiteral("DNB:OL"), QStringLiteral("SALM:OL"),
                            QStringLiteral("MOWI:OL"), QStringLiteral("NOSUCH:OL")});
    QVERIFY(corr);
    QTRY_VERIFY_WITH_TIMEOUT(corr->answer().has_value(), 15000);
    QCOMPARE(find_named<QComboBox>(corr.get(), "scope_box")->currentText(), CorrPanel::ADHOC_SCOPE);
    QCOMPARE(find_named<MatrixModel>(corr.get(), "matrix_model")->names(), (QStringList{"MOWI", "SALM", "DNB"}));
    QCOMPARE(corr->ids().size(), 3);
    // Three names make 3 × 2 / 2 = 3 pairs. The symbol that was not found is in neither count, so
    // the line reads 3 of 3.
    QCOMPARE(corr->status_label()->text(), QStringLiteral("3 of 3 names · 3 pairs · 1Y daily"));
    // Three pairs: both rankings shown, each name has an average; the grid's diagonal is +1.00.
    QVERIFY(!find_named<SectionBox>(corr.get(), "top_box")->isHidden() && !find_named<SectionBox>(corr.get(), "bottom_box")->isHidden() && !find_named<SectionBox>(corr.get(), "average_box")->isHidden());
    QCOMPARE(find_named<BoardModel>(corr.get(), "top_model")->rowCount(), 3);
    QCOMPARE(find_named<BoardModel>(corr.get(), "average_model")->rowCount(), 3);
    // Row 1 is SALM and column 2 is SALM too, because the name column shifts the matrix by one.
    QCOMPARE(find_named<MatrixModel>(corr.get(), "matrix_model")->data(find_named<MatrixModel>(corr.get(), "matrix_model")->index(1, 2)).toString(), QStringLiteral("+1.00"));
    // The coverage rows are read by position: the first is the number of names, the second the
    // number of pairs, and the fourth a span written with an arrow. Reordering that box breaks
    // these checks.
    QCOMPARE(shown_pairs(find_named<SectionBox>(corr.get(), "coverage_box"))[0].second->text(), QStringLiteral("3"));
    QVERIFY(shown_pairs(find_named<SectionBox>(corr.get(), "coverage_box"))[3].second->text().contains(QStringLiteral(" → ")));

    // One typed symbol: one pair, so the rankings hide while the coverage still fills.
    auto two = open_typed({QStringLiteral("SALM:OL")});
    QTRY_VERIFY_WITH_TIMEOUT(two->answer().has_value(), 15000);
    QVERIFY(find_named<SectionBox>(two.get(), "top_box")->isHidden() && find_named<SectionBox>(two.get(), "bottom_box")->isHidden());
    QCOMPARE(shown_pairs(find_named<SectionBox>(two.get(), "coverage_box"))[1].second->text(), QStringLiteral("1"));
}

void TestCorrPanel::many_typed_symbols()
{
    // 30 typed symbols, the own security among them: only the first 23 are resolved, which
    // with the own security makes at most 24 names.
    static const char* const tickers[] = {"EQNR", "DNB",  "TEL",  "NHY",  "YAR",  "MOWI", "ORK",  "SALM",
                                          "AKRBP", "AAPL", "MSFT", "NVDA", "AMZN", "GOOGL", "META", "TSLA",
                                          "JPM",  "XOM",  "JNJ",  "KO",   "PG",   "WMT",  "V",    "MA",
                                          "HD",   "CVX",  "PEP",  "INTC", "CSCO", "ORCL"};
    QStringList args;
    for (const char* t : tickers) args << QString::fromLatin1(t);
    auto corr = open_typed(args);
    // The wait is twice the usual one because many symbols have to be resolved before the matrix
    // can be asked for.
    QTRY_VERIFY_WITH_TIMEOUT(corr->answer().has_value(), 30000);
    // An upper bound and not an exact count: MOWI is also the sixth typed symbol and drops out as
    // a repeat, and a symbol that does not resolve would lower the count further.
    QVERIFY(corr->ids().size() <= CorrPanel::MAX_NAMES);
    QCOMPARE(corr->ids().front(), *fx_.security(QStringLiteral("MOWI:OL"))->id());
    const QStringList names = find_named<MatrixModel>(corr.get(), "matrix_model")->names();
    // MA is the 24th typed symbol, the first one past the cut of 23, and ORCL is the last of the
    // 30.
    QVERIFY(!names.contains(QStringLiteral("MA")) && !names.contains(QStringLiteral("ORCL")));
}

void TestCorrPanel::peer_scope()
{
    auto corr = fx_.open<CorrPanel>(QStringLiteral("EQNR:OL"), {.args = {}, .size = {1400, 860}});
    // The scope box is filled after the panel opens, so the search for the peer entry has to wait
    // until it has items.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<QComboBox>(corr.get(), "scope_box")->count() > 0, 15000);
    QCOMPARE(find_named<QComboBox>(corr.get(), "scope_box")->findText(CorrPanel::ADHOC_SCOPE), -1);  // no arguments, no typed list
    const int peers = find_named<QComboBox>(corr.get(), "scope_box")->findText(QStringLiteral("— peers of EQNR.OL —"));
    QVERIFY2(peers >= 0, qPrintable(find_named<QComboBox>(corr.get(), "scope_box")->itemText(find_named<QComboBox>(corr.get(), "scope_box")->count() - 1)));
    find_named<QComboBox>(corr.get(), "scope_box")->setCurrentIndex(peers);
    // The default scope may already have an answer, so having one proves nothing; the first name
    // must be EQNR as well. value(0) gives an empty string while the grid has no names, which
    // keeps the wait going.
    QTRY_VERIFY_WITH_TIMEOUT(corr->answer() && find_named<MatrixModel>(corr.get(), "matrix_model")->names().value(0) == QLatin1String("EQNR"), 15000);
    QVERIFY(corr->ids().size() > 1);
}

void TestCorrPanel::pair_chart_follows_the_window()
{
    auto corr = open_typed({QStringLiteral("SALM:OL"), QStringLiteral("DNB:OL")});
    QTRY_VERIFY_WITH_TIMEOUT(corr->answer().has_value(), 15000);
    QVERIFY(find_named<SectionBox>(corr.get(), "chart_block")->isHidden());
    corr->click_cell(0, 1);  // the diagonal: nothing
    QVERIFY(!corr->selected_pair());
    corr->click_cell(0, 2);
    // The chart block appears when the answer that carries the pair is in, not at the click, hence
    // the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!find_named<SectionBox>(corr.get(), "chart_block")->isHidden(), 15000);
    QCOMPARE(find_named<MultiLineChart>(corr.get(), "chart")->series_count(), 1);
    QVERIFY(corr->answer()->pair && corr->answer()->pair->a == QLatin1String("MOWI"));

    find_labelled<ElidedButton>(corr.get(), "window_group", QStringLiteral("3Y"))->click();
    // The 1Y answer is still there right after the click, so the wait is on the window named in
    // the answer. The pair must come along with the new window without a second click on the cell.
    QTRY_COMPARE_WITH_TIMEOUT(corr->answer()->window, QStringLiteral("3Y"), 15000);
    QVERIFY(corr->answer()->pair && !find_named<SectionBox>(corr.get(), "chart_block")->isHidden());
    find_named<QComboBox>(corr.get(), "frequency_box")->setCurrentText(QStringLiteral("weekly"));
    QTRY_COMPARE_WITH_TIMEOUT(corr->answer()->frequency, QStringLiteral("weekly"), 15000);
    QVERIFY(corr->status_label()->text().endsWith(QStringLiteral("3Y weekly")));

    // A scope load clears the pair.
    corr->reload();
    // The old answer still has its pair until the reload's answer replaces it, so the wait is for
    // an answer without one.
    QTRY_VERIFY_WITH_TIMEOUT(corr->answer() && !corr->answer()->pair, 15000);
    QVERIFY(!corr->selected_pair() && find_named<SectionBox>(corr.get(), "chart_block")->isHidden());
}

void TestCorrPanel::drill_down_and_export()
{
    auto corr = open_typed({QStringLiteral("SALM:OL")});
    QTRY_VERIFY_WITH_TIMEOUT(corr->answer().has_value(), 15000);
    // The spy is set up before the first double click, so that the diagonal's silence is really
    // recorded as a count of 0.
    QSignalSpy emitted(corr.get(), &Panel::command_requested);
    corr->double_click_cell(1, 2);  // the diagonal
    QCOMPARE(emitted.count(), 0);
    corr->double_click_cell(0, 2);
    QCOMPARE(emitted.count(), 1);
    // The row's symbol comes first and the column's after the mnemonic, both with their exchange,
    // so the command can be typed as it stands.
    QCOMPARE(emitted.takeFirst().at(0).toString(), QStringLiteral("MOWI:OL HS SALM:OL"));

    const QString csv = corr->export_content().value_or(QString());
    // Split at the line feed; a carriage return before it would stay on the line, which is why the
    // header is trimmed before it is compared. The header uses tickers without the exchange.
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0).trimmed(), QStringLiteral("name,MOWI,SALM"));
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("MOWI,1.0000,")), qPrintable(lines.value(1)));
}

void TestCorrPanel::reader_on_malformed_answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("names");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("cell");  // whether cell (0, 1) has a value
    QTest::newRow("not an object") << QByteArray("[1,2]") << 0 << false << false;
    QTest::newRow("no matrix") << QByteArray(R"({"securities":[{"id":1},{"id":2}]})") << 2 << false << false;
    // The first row is one cell short, the second is no array and a third is surplus. The result
    // must still be 2 × 2, with cell (0, 1) empty.
    QTest::newRow("short and odd rows")
        << QByteArray(R"({"securities":[{"id":1},{"id":2}],"matrix":[[1.0],"x",[0.5,1,3]]})") << 2 << false << false;
    // Numbers written as text are accepted, both the id "2" and the cell "0.4". "1e999" is beyond
    // the range of a double, so cell (1, 0) must not come out as infinity.
    QTest::newRow("text and non-finite")
        << QByteArray(R"({"securities":[{"id":1},{"id":"2"}],"matrix":[[1,"0.4"],["1e999",1]]})") << 2 << false << true;
    // An id that cannot be read sets the error, yet the security stays in the list, so the matrix
    // is still 1 × 1.
    QTest::newRow("an id as text that is no number")
        << QByteArray(R"({"securities":[{"id":"x","ticker":"A"}],"matrix":[[1]]})") << 1 << true << false;
    // 1e300 fits no integer type, so this row makes sure that an overlap of that size does not
    // stop the reader.
    QTest::newRow("huge overlap")
        << QByteArray(R"({"securities":[{"id":1},{"id":2}],"matrix":[[1,null],[null,1]],"overlap":[[1e300,2],[2,1]]})")
        << 2 << false << false;
}

void TestCorrPanel::reader_on_malformed_answers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, names);
    QFETCH(bool, error);
    QFETCH(bool, cell);
    const CorrelationPayload p = read_correlation(Json::parse(body.toStdString()));
    QCOMPARE(p.securities.size(), names);
    QCOMPARE(!p.error.isEmpty(), error);
    // Whatever the body holds, the matrix is square with one row and one column for each security.
    // The checks below index into it on the strength of that.
    QCOMPARE(p.matrix.size(), std::size_t(names));
    for (const auto& row : p.matrix) QCOMPARE(row.size(), std::size_t(names));
    // The single-name row has no cell (0, 1), so the lookups off the diagonal are guarded by the
    // number of names.
    if (names > 1) QCOMPARE(p.matrix[0][1].has_value(), cell);
    if (names > 1) QVERIFY(!p.matrix[1][0] || std::isfinite(*p.matrix[1][0]));
}

void TestCorrPanel::route_refuses_bad_input_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("no ids") << "window=1Y";
    QTest::newRow("ids not numbers") << "ids=1,abc";
    // One more than the 24 names the panel itself ever sends, so the route's own limit is tested
    // apart from the panel's.
    QTest::newRow("25 ids") << "ids=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25";
    QTest::newRow("window") << "ids=1001,1002&window=2Y";
    QTest::newRow("frequency") << "ids=1001,1002&frequency=monthly";
    QTest::newRow("pair outside the ids") << "ids=1001,1002&pair=1001,1009";
}

void TestCorrPanel::route_refuses_bad_input()
{
    QFETCH(QString, query);
    QueryParams params;
    // Splits at the first equals sign and keeps the rest whole: "ids=1001,1002" becomes the pair
    // ids and 1001,1002.
    for (const QString& kv : query.split(QLatin1Char('&'))) params.push_back({kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1)});
    // This panel is never shown or given a context; it is there because get() takes an object on
    // whose behalf the request is made.
    CorrPanel requester(fx_.api());
    std::optional<ApiError> failure;
    bool answered = false;
    fx_.api().get(requester, QStringLiteral("/v1/stats/correlation"), params, [&](const Json&) { answered = true; },
                  [&](const ApiError& e) { failure = e; });
    // Either outcome ends the wait, so a query the route accepts fails at the next line at once
    // and not after 15 s.
    QTRY_VERIFY_WITH_TIMEOUT(failure || answered, 15000);
    QVERIFY(failure);
    QCOMPARE(failure->status, std::optional<int>(422));
    QVERIFY(!failure->detail.isEmpty());
}

void TestCorrPanel::server_faults_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("status");
    // The shared helper adds the rows for the fault kinds; the text for wrong types is given here
    // because it comes from this panel's reader, which rejects a security whose id it cannot read.
    add_fault_rows<QByteArray>("",
                               {.wrong_types = "malformed correlation matrix: a security without an id",
                                .path = "/v1/stats/correlation"});
}

void TestCorrPanel::server_faults()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, status);
    ApiClient api(fx_.server().base_url(), fx_.token());
    // A client of its own with short timeouts, so that a stalled answer turns into an error within
    // the 15 s wait below.
    api.set_timeouts_for_testing(3.0, 2.0);
    CorrPanel corr(api);
    corr.resize(1300, 800);
    corr.show();
    corr.set_context(*fx_.security(QStringLiteral("MOWI:OL")), {QStringLiteral("SALM:OL")});
    // A good answer must be in before the fault is set; otherwise there would be no grid whose
    // survival could be checked.
    QTRY_VERIFY_WITH_TIMEOUT(corr.answer().has_value(), 15000);

    QVERIFY(fx_.fault(QStringLiteral("/v1/stats/"), QString::fromLatin1(kind)));
    find_labelled<ElidedButton>(&corr, "window_group", QStringLiteral("3Y"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(corr.status_label()->text().startsWith(status), 15000);
    QVERIFY(PanelFixture::error_coloured(corr.status_label()));
    QCOMPARE(find_named<MatrixModel>(&corr, "matrix_model")->rowCount(), 2);  // the grid stays
    QVERIFY(find_labelled<ElidedButton>(&corr, "window_group", QStringLiteral("6M"))->isEnabled() && find_named<QComboBox>(&corr, "scope_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    // 6M and not 3Y again, so the expected status text can come only from an answer given after
    // the fault was cleared.
    find_labelled<ElidedButton>(&corr, "window_group", QStringLiteral("6M"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(corr.status_label()->text(), QStringLiteral("2 of 2 names · 1 pairs · 6M daily"), 15000);
    QVERIFY(!PanelFixture::error_coloured(corr.status_label()));
}

void TestCorrPanel::grabs()
{
    auto corr = open_typed({QStringLiteral("SALM:OL"), QStringLiteral("DNB:OL"), QStringLiteral("EQNR:OL"),
                            QStringLiteral("AKRBP:OL"), QStringLiteral("ORK:OL")});
    QVERIFY(fx_.wait_painted(*corr, [&] { return corr->answer().has_value(); }));
    // Column 3 is the third name, so this opens the chart of MOWI against DNB, the second typed
    // symbol, and the picture shows grid and chart together.
    corr->click_cell(0, 3);
    QVERIFY(fx_.wait_painted(*corr, [&] { return !find_named<SectionBox>(corr.get(), "chart_block")->isHidden(); }));
    QVERIFY(fx_.grab_to_artifact(*corr, QStringLiteral("corr_mowi")));
}

QTEST_MAIN(TestCorrPanel)
#include "test_corr_panel.moc"
