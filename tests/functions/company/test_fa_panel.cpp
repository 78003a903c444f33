// FA on answers given to it: which statement rows and bands show, the value drivers joined
// by period end, the cell formats and colours, the status and ribbon, and the rail.
// FA against the stand-in is tested in test_company_commands.cpp.
#include <QtTest>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/fa_panel.h"
#include "support/client/find_named.h"
#include "support/client/shown_pairs.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/look.h"
#include "widgets/blocks.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;

// Each test takes a fresh panel from open(), calls on_statements, on_drivers, on_estimates or
// on_derived on it with JSON, and reads the result back from child widgets and models looked up by
// object name. The handlers build on each other: drivers and statements are kept between calls and
// joined again when either is replaced, so the order of calls within a test matters. The tests
// share only api_, which lives as long as the test object and therefore longer than the panels
// built on it, each of which is local to one test.
class TestFaPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rows_follow_the_values();
    void drivers_join_by_period_end();
    void cells_and_headers();
    void ttm_status_and_ribbon();
    void rail_blocks();
    void board_fits_the_dock();

private:
    // Returns a panel whose security is already set and which the caller owns. No answer has been
    // handed over yet, so its status still reads as loading.
    std::unique_ptr<FaPanel> open();
    std::unique_ptr<ApiClient> api_;
};

namespace {

using Json = nlohmann::ordered_json;

// Reads column 0 of every row, band titles included, so a single comparison checks which rows
// exist, their order and their bands. Rows under a band carry two leading blanks; band titles have
// none.
QStringList labels(const FaModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, 0).data().toString();
    return out;
}

// Builds a two-period answer, newest first. The values arrive as JSON text so that a test can mix
// numbers, numeric strings, nulls and missing keys; text that does not parse throws. The fiscal
// year is a number in the first period and a string in the second, so both forms pass through the
// header code.
Json statements(const char* values_newest, const char* values_older, const char* period = "annual")
{
    Json p = Json::parse(R"({"reporting_profile":"QUARTERLY","periods":[]})");
    p["period"] = period;
    p["periods"].push_back({{"period_end", "2024-12-31"}, {"fiscal_period", "FY"}, {"fiscal_year", 2024},
                            {"currency", "USD"}, {"values", Json::parse(values_newest)}});
    p["periods"].push_back({{"period_end", "2023-12-31"}, {"fiscal_period", "FY"}, {"fiscal_year", "2023"},
                            {"currency", "USD"}, {"values", Json::parse(values_older)}});
    return p;
}

}  // namespace

void TestFaPanel::initTestCase()
{
    init_theme();
    // Nothing answers here: the tests hand the panel its answers before the event loop runs.
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
}

std::unique_ptr<FaPanel> TestFaPanel::open()
{
    auto fa = std::make_unique<FaPanel>(*api_);
    fa->set_context(SecuritySummary(Json::parse(
        R"({"id":2001,"ticker":"AAPL","exchange":"US","symbol":"AAPL","name":"Apple Inc.","currency":"USD","type":"common_stock"})")));
    return fa;
}

void TestFaPanel::rows_follow_the_values()
{
    auto fa = open();
    // set_context alone gives the title and the loading status, before any answer is handed over.
    QCOMPARE(find_named<QLabel>(fa.get(), "panelTitle")->text(), QStringLiteral("AAPL FA"));
    QCOMPARE(fa->status_label()->text(), QStringLiteral("loading\u2026"));
    // Drivers first: they wait for the statements.
    fa->on_drivers(Json::parse(R"({"periods":[{"period_end":"2024-12-31","values":{"roic":0.3}}]})"));
    QCOMPARE(find_named<FaModel>(fa.get(), "model")->rowCount(), 0);

    // A concept null everywhere has no row; a statement without any value has no band.
    fa->on_statements(statements(R"({"revenue":1e9,"inventory":null,"cfo":"5e8"})", R"({"revenue":9e8,"inventory":null})"));
    // cfo came as the string "5e8" and still counts as a value, so its row and band show. The ROIC
    // row comes from the drivers handed over earlier: the panel held them and joined them once the
    // statements arrived.
    QCOMPARE(labels(*find_named<FaModel>(fa.get(), "model")),
             (QStringList{"INCOME STATEMENT", "  Revenue", "CASH FLOW", "  Cash from operations", "VALUE DRIVERS", "  ROIC"}));
    QVERIFY(find_named<FaModel>(fa.get(), "model")->is_section(0));
    QVERIFY(!find_named<FaModel>(fa.get(), "model")->is_section(1));
    // A row past the end is a valid question with the answer false; the model has six rows here.
    QVERIFY(!find_named<FaModel>(fa.get(), "model")->is_section(99));
    QCOMPARE(fa->status_label()->text(), QStringLiteral("2 period(s) \u00b7 figures in USD millions"));

    // Every value null: the columns stay, without rows.
    fa->on_statements(statements(R"({"revenue":null})", R"({})"));
    // Three columns are the label column plus one for each of the two periods. The columns follow
    // the periods sent, not whether the periods hold values.
    QCOMPARE(find_named<FaModel>(fa.get(), "model")->columnCount(), 3);
    QCOMPARE(labels(*find_named<FaModel>(fa.get(), "model")), (QStringList{"VALUE DRIVERS", "  ROIC"}));
    QCOMPARE(fa->status_label()->text(), QStringLiteral("2 period(s) \u00b7 figures in USD millions"));

    // Without periods there is no column to join to, so the drivers shown a moment ago leave no
    // band either.
    fa->on_statements(Json::parse(R"({"period":"annual","periods":[]})"));
    QCOMPARE(find_named<FaModel>(fa.get(), "model")->rowCount(), 0);
    QCOMPARE(fa->status_label()->text(), QStringLiteral("no normalized fundamentals for this security (yet)"));
    QVERIFY(fa->status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN);
}

void TestFaPanel::drivers_join_by_period_end()
{
    auto fa = open();
    fa->on_statements(statements(R"({"revenue":1e9})", R"({"revenue":9e8})"));
    // Drivers of other days still bring the band, with a dash in every cell.
    fa->on_drivers(Json::parse(R"({"periods":[{"period_end":"2022-12-31","values":{"wacc":0.08,"beta":null}}],"annualized":false})"));
    // The reference is taken once and read again after the second on_drivers, so the panel has to
    // refill this same model rather than replace it.
    const FaModel& m = *find_named<FaModel>(fa.get(), "model");
    QCOMPARE(labels(m), (QStringList{"INCOME STATEMENT", "  Revenue", "VALUE DRIVERS", "  WACC"}));
    QCOMPARE(m.index(3, 1).data().toString(), QStringLiteral("\u2014"));
    QCOMPARE(m.index(3, 2).data().toString(), QStringLiteral("\u2014"));

    // The drivers come oldest first while the columns run newest first, so a join by position
    // would swap the two years. nopat is sent only for 2023-12-31 and must land in column 2.
    fa->on_drivers(Json::parse(R"({"periods":[{"period_end":"2023-12-31","values":{"nopat":-2.5e8,"wacc":"0.081","beta":1.234}},
        {"period_end":"2024-12-31","values":{"wacc":0.0795}}],"annualized":false})"));
    // The rows keep the panel's own order: Beta stands before WACC although the answer sends wacc
    // first.
    QCOMPARE(labels(m), (QStringList{"INCOME STATEMENT", "  Revenue", "VALUE DRIVERS", "  NOPAT", "  Beta", "  WACC"}));
    QCOMPARE(m.index(3, 1).data().toString(), QStringLiteral("\u2014"));
    // Money drivers share the scale of the statements: -2.5e8 is -250 millions. Ratios do not:
    // 0.0795 shows as 8.0%, the string "0.081" as 8.1%, and beta 1.234 as the plain 1.23.
    QCOMPARE(m.index(3, 2).data().toString(), QStringLiteral("-250"));
    QCOMPARE(m.index(3, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(m.index(4, 2).data().toString(), QStringLiteral("1.23"));
    QCOMPARE(m.index(5, 1).data().toString(), QStringLiteral("8.0%"));
    QCOMPARE(m.index(5, 2).data().toString(), QStringLiteral("8.1%"));
    // Index 8 is the DRIVERS cell; the full order of the ribbon is checked in
    // ttm_status_and_ribbon.
    QCOMPARE(find_named<StatRibbon>(fa.get(), "statRibbon")->cells()[8].second, QStringLiteral("as reported"));
}

void TestFaPanel::cells_and_headers()
{
    auto fa = open();
    // One value for each format. "1e999" is beyond the range of a double, so it must end as a
    // dash; its row stays because the newest period has a revenue.
    fa->on_statements(statements(R"({"revenue":-12345678,"net_income":1234567890,"shares_outstanding":2.5e9,"eps_actual":"6.4321"})",
                                 R"({"revenue":"1e999"})"));
    const FaModel& m = *find_named<FaModel>(fa.get(), "model");
    QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("FY 2024\n2024-12-31"));
    QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("FY 2023\n2023-12-31"));
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString());
    // Finds a row by its label with the two blanks in front, so a band title cannot match. An
    // unknown label gives an invalid index, whose data is empty, and the comparison then fails
    // instead of crashing.
    auto cell = [&m](const QString& label, int column) {
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.index(r, 0).data().toString() == QStringLiteral("  ") + label) return m.index(r, column);
        return QModelIndex();
    };
    // In millions, -12345678 is -12.345678 and keeps one decimal, while 1234567890 is 1234.56789
    // and shows as the whole number 1,235 with a thousands separator.
    QCOMPARE(cell("Revenue", 1).data().toString(), QStringLiteral("-12.3"));
    QCOMPARE(cell("Revenue", 1).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(cell("Revenue", 2).data().toString(), QStringLiteral("\u2014"));
    QCOMPARE(cell("Net income", 1).data().toString(), QStringLiteral("1,235"));
    QCOMPARE(cell("Net income", 1).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    // Share counts and per-share figures are not scaled to millions: 2.5e9 becomes 2.50B, and
    // "6.4321" becomes 6.43.
    QCOMPARE(cell("Shares outstanding", 1).data().toString(), QStringLiteral("2.50B"));
    QCOMPARE(cell("EPS actual", 1).data().toString(), QStringLiteral("6.43"));
    // The band colour is set on the period columns too, not only under the title in column 0.
    QCOMPARE(m.index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(SECTION_BG));

    // The export is the board as shown: labels with their blanks, two-line headers.
    const QString csv = *fa->export_content();
    // The first field is empty because the label column has no header. Each period header holds a
    // line break, so it has to be quoted to stay one field.
    QVERIFY2(csv.startsWith(QStringLiteral(",\"FY 2024\n2024-12-31\",\"FY 2023\n2023-12-31\"\r\n")), qPrintable(csv));
    // The overflowing revenue, a dash on the board, is an empty field in the export. The line ends
    // on both sides make this match the whole record.
    QVERIFY2(csv.contains(QStringLiteral("\r\n  Revenue,-12.3,\r\n")), qPrintable(csv));
}

void TestFaPanel::ttm_status_and_ribbon()
{
    auto fa = open();
    Json ttm = statements(R"({"revenue":1e9})", R"({"revenue":9e8})", "ttm");
    ttm["reporting_profile"] = "SEMI";
    // Only the newest period gets components, and the count of 3 in the status comes from them.
    ttm["periods"][0]["components"] = Json::parse(R"([{"period_end":"2023-12-31"},{"period_end":"2024-06-30"},{"period_end":"2023-06-30"}])");
    fa->on_statements(ttm);
    fa->on_drivers(Json::parse(R"({"periods":[{"period_end":"2024-12-31","values":{"roic":0.3}}],"annualized":true,"factor":4})"));
    QCOMPARE(fa->status_label()->text(), QStringLiteral("2 period(s) \u00b7 figures in USD millions \u00b7 TTM per SEMI profile "
                                                        "(3 component period(s)) \u00b7 drivers annualized \u00d74"));
    fa->on_derived(Json::parse(R"({"metrics":{"roic":0.31,"ev_ebitda":"21.456","net_debt":null},"ttm_end":"2024-12-31"})"));
    using Cells = QList<QPair<QString, QString>>;
    // The whole list is compared, so order and labels are fixed as well. PERIOD stays "annual"
    // although the answer says ttm: the cell does not follow that field of the answer.
    QCOMPARE(find_named<StatRibbon>(fa.get(), "statRibbon")->cells(),
             (Cells{{"SYMBOL", "AAPL"}, {"PERIOD", "annual"}, {"PERIODS", "2"}, {"CURRENCY", "USD mn"}, {"NEWEST", "2024-12-31"},
                    {"OLDEST", "2023-12-31"}, {"PROFILE", "SEMI"}, {"TAX", "effective"}, {"DRIVERS", "annualized \u00d74"},
                    {"TTM END", "2024-12-31"}}));
    // 0.31 is a fraction shown as 31.0%, the string "21.456" a multiple rounded to 21.5x, and null
    // a dash.
    QCOMPARE(fa->derived_value(QStringLiteral("roic")), QStringLiteral("31.0%"));
    QCOMPARE(fa->derived_value(QStringLiteral("ev_ebitda")), QStringLiteral("21.5x"));
    QCOMPARE(fa->derived_value(QStringLiteral("net_debt")), QStringLiteral("\u2014"));
    // The third pair of the rail block must show the same text that derived_value returns for
    // roic.
    QCOMPARE(shown_pairs(find_named<SectionBox>(fa.get(), "derived_box"))[2].second->text(), QStringLiteral("31.0%"));
}

void TestFaPanel::board_fits_the_dock()
{
    // Ten annual columns are wider than a half-width dock: the board then gives way (and
    // scrolls sideways) rather than running under the rail; with room it shows every column.
    auto fa = open();
    fa->resize(840, 700);
    fa->show();
    Json many = Json::parse(R"({"period":"annual","periods":[]})");
    // Ten periods, from 2024 down to 2015, newest first as in the other answers.
    for (int y = 2024; y > 2014; --y)
        many["periods"].push_back({{"period_end", std::to_string(y) + "-12-31"}, {"fiscal_period", "FY"}, {"fiscal_year", y},
                                   {"currency", "USD"}, {"values", {{"revenue", 1.5e11}, {"net_income", 2.5e10}}}});
    fa->on_statements(many);
    fa->on_estimates(Json::parse(R"({"horizons":{"0q":{"period_end":"2024-06-30","eps_avg":1.5,"revenue_avg":9e10,"eps_analysts":30,"revenue_analysts":28}},"analyst":{"target_price":1,"asof":"2024-01-01"}})"));
    QWidget* rail = find_named<SectionBox>(fa.get(), "derived_box");
    // Maps the left edge of the rail into panel coordinates. It is a lambda because the layout
    // moves the rail after each resize, so the position must be read afresh.
    auto rail_left = [&] { return rail->mapTo(fa.get(), QPoint(0, 0)).x(); };
    // The layout settles in the event loop, so the check is retried. Both halves must hold at the
    // same moment: the board ends before the rail, and it has something left to scroll.
    QTRY_VERIFY(find_named<QTableView>(fa.get(), "board")->geometry().right() < rail_left() && find_named<QTableView>(fa.get(), "board")->horizontalScrollBar()->maximum() > 0);
    QVERIFY(rail_left() + rail->width() <= fa->width());
    fa->resize(1600, 700);
    QTRY_VERIFY(find_named<QTableView>(fa.get(), "board")->horizontalScrollBar()->maximum() == 0 && find_named<QTableView>(fa.get(), "board")->geometry().right() < rail_left());
}

void TestFaPanel::rail_blocks()
{    auto fa = open();
    // The horizons are sent with +1y first, and the table must still list 0q first. The 0q entry
    // lacks most figures, which show as dashes.
    fa->on_estimates(Json::parse(R"({"horizons":{"+1y":{"period_end":"2025-12-31","eps_avg":7.1,"eps_analysts":"30","revenue_avg":4.2e11},
        "0q":{"period_end":"2024-06-30","eps_avg":1.5}},
      "analyst":{"target_price":"210.5","rating":"strong","strong_buy":10,"buy":null,"hold":3,"forward_pe":28.44,"asof":"2024-05-01"}})"));
    const BoardModel& c = *find_named<BoardModel>(fa.get(), "consensus_model");
    QCOMPARE(c.rowCount(), 2);
    QCOMPARE(c.index(0, 0).data().toString(), QStringLiteral("0q"));
    QCOMPARE(c.index(1, 0).data().toString(), QStringLiteral("+1y"));
    QCOMPARE(c.index(1, 5).data().toString(), QStringLiteral("30"));
    QCOMPARE(c.index(1, 6).data().toString(), QStringLiteral("420.00B"));
    QCOMPARE(c.index(0, 3).data().toString(), QStringLiteral("\u2014"));
    // isHidden tells whether the block itself was hidden. isVisible would be false for every child
    // here, since this panel is never shown.
    QVERIFY(!find_named<SectionBox>(fa.get(), "consensus_box")->isHidden());
    QList<QPair<QString, QString>> shown;
    for (const KvPair& p : shown_pairs(find_named<SectionBox>(fa.get(), "analyst_box")))
        if (!p.first->isHidden()) shown.push_back({p.first->text(), p.second->text()});
    // "strong" is not a number, so Rating is a dash. Panel joins five counts, with null or missing
    // ones as 0: 10, null, 3 and two absent give 10/0/3/0/0.
    QCOMPARE(shown, (QList<QPair<QString, QString>>{{"Target", "210.50"}, {"Rating", "\u2014"}, {"Panel", "10/0/3/0/0"},
                                                    {"Forward P/E", "28.4x"}, {"As of", "2024-05-01"}}));

    // No analyst block hides it; only a date gives one row; no horizon hides the consensus.
    fa->on_estimates(Json::parse(R"({"horizons":null,"analyst":null})"));
    QVERIFY(find_named<SectionBox>(fa.get(), "analyst_box")->isHidden());
    QVERIFY(find_named<SectionBox>(fa.get(), "consensus_box")->isHidden());
    fa->on_estimates(Json::parse(R"({"analyst":{"asof":"2024-05-01"}})"));
    QVERIFY(!find_named<SectionBox>(fa.get(), "analyst_box")->isHidden());
    // The pairs are filled from the top, so a lone date takes the first one, which held Target
    // before, and the next is hidden.
    QCOMPARE(shown_pairs(find_named<SectionBox>(fa.get(), "analyst_box"))[0].first->text(), QStringLiteral("As of"));
    QVERIFY(shown_pairs(find_named<SectionBox>(fa.get(), "analyst_box"))[1].first->isHidden());
}

QTEST_MAIN(TestFaPanel)
#include "test_fa_panel.moc"
