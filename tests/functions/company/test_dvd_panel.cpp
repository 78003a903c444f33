// DVD on answers given to it: the history rows and their order, the yearly totals with their
// growth and colours, the summary (trailing DPS window, complete-year growth, yield on cost),
// the empty and missing-symbol cases and the export of either shape. DVD against the
// stand-in is covered by test_calculator_faults.cpp and the started terminal.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/security_summary.h"
#include "functions/company/dvd_panel.h"
#include "support/client/find_named.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/export.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

const SecuritySummary& stock()
{
    static const SecuritySummary s(Json::parse(
        R"({"id":1001,"ticker":"EQNR","exchange":"OL","symbol":"EQNR.OL","name":"Equinor ASA","currency":"NOK","type":"common_stock"})"));
    return s;
}

QString day(const QDate& d) { return d.toString(Qt::ISODate); }

Json dividend(const QString& ex, const Json& adj, const Json& paid = 0.25, const char* ccy = "NOK")
{
    Json row = Json::object();
    row["ex_date"] = ex.toStdString();
    row["amount"] = paid;
    row["amount_adj"] = adj;
    row["currency"] = ccy;
    return row;
}

Json answer(const Json& dividends, const Json& splits = Json::array(), const char* ccy = "NOK")
{
    Json a = Json::object();
    a["dividends"] = dividends;
    a["splits"] = splits;
    a["currency"] = ccy;
    return a;
}

// Whether a status line is in the error colour.
bool shows_error(const QLabel* label)
{
    return label->property("tone").toString() == QLatin1String("down") || label->styleSheet().contains(DOWN_RED);
}

QStringList row(const DvdModel& m, int r)
{
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c) out << m.index(r, c).data().toString();
    return out;
}

}  // namespace

class TestDvdPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void history_rows_and_order();
    void yearly_totals_and_growth();
    void summary_pieces_data();
    void summary_pieces();
    void yield_on_cost();
    void empty_history_and_missing_symbol();
    void export_follows_the_shape();

private:
    // A panel given a context whose requests will never be answered.
    std::unique_ptr<DvdPanel> opened();
    std::unique_ptr<ApiClient> api_;
};

void TestDvdPanel::initTestCase()
{
    init_theme();
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
}

std::unique_ptr<DvdPanel> TestDvdPanel::opened()
{
    auto p = std::make_unique<DvdPanel>(*api_);
    p->set_context(stock());
    p->detach();  // the failing requests of the dead address are dropped
    return p;
}

void TestDvdPanel::history_rows_and_order()
{
    auto p = opened();
    QCOMPARE(find_named<QLabel>(p.get(), "panelTitle")->text(), QStringLiteral("EQNR.OL DVD"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("loading\u2026"));
    QVERIFY(find_named<QLabel>(p.get(), "summary_label")->text().isEmpty());
    Json divs = Json::array({dividend("2023-05-10", 2.5, 0.25, "USD"), dividend("2024-05-10", "1.25", "12.5"),
                             dividend("", 1.0), dividend("2022-01-03", nullptr, "abc", "")});
    divs.push_back(Json::object());  // no member at all
    const Json splits = Json::parse(R"([{"ex_date":"2024-05-10","ratio":0.5},{"ex_date":"2021-02-01","ratio":3},
                                        {"ex_date":"2020-01-02","ratio":0},{"ratio":"x"}])");
    p->render_dividends(answer(divs, splits));
    QCOMPARE(p->status_label()->text(), QStringLiteral("5 dividends \u00b7 4 splits \u00b7 adj in NOK"));
    const DvdModel& m = *find_named<DvdModel>(p.get(), "model");
    QCOMPARE(m.columnCount(), 6);
    QCOMPARE(m.rowCount(), 9);
    // Newest first; on one day the dividend stands above the split; no ex-date sorts last.
    QCOMPARE(row(m, 0), (QStringList{"2024-05-10", "dividend", "12.5", "NOK", "1.25", "\u2014"}));
    QCOMPARE(row(m, 1), (QStringList{"2024-05-10", "split", "\u2014", "\u2014", "\u2014", "1:2"}));
    QCOMPARE(row(m, 2), (QStringList{"2023-05-10", "dividend", "0.25", "USD", "2.50", "\u2014"}));
    QCOMPARE(row(m, 3), (QStringList{"2022-01-03", "dividend", "\u2014", "\u2014", "\u2014", "\u2014"}));
    QCOMPARE(row(m, 4), (QStringList{"2021-02-01", "split", "\u2014", "\u2014", "\u2014", "3:1"}));
    QCOMPARE(row(m, 5).last(), QStringLiteral("\u2014"));  // a ratio of 0
    QCOMPARE(row(m, 6).first(), QStringLiteral("\u2014"));
    QCOMPARE(row(m, 6)[4], QStringLiteral("1.00"));
    QCOMPARE(m.index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);
    QCOMPARE(m.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft, Qt::AlignLeft);
    QVERIFY(!m.index(0, 2).data(Qt::ForegroundRole).isValid());

    // The Adjusted column holds one number of decimals: four as soon as one amount is below 1.
    p->render_dividends(answer(Json::array({dividend("2024-05-10", 1.08, 1.08), dividend("2023-05-10", 0.9995, 0.9995)}),
                               Json::array()));
    QCOMPARE(row(m, 0)[4], QStringLiteral("1.0800"));
    QCOMPARE(row(m, 1)[4], QStringLiteral("0.9995"));
}

void TestDvdPanel::yearly_totals_and_growth()
{
    auto p = opened();
    const int y = app_clock::today().year();
    const Json divs = Json::array({dividend("2019-04-01", 1.0), dividend("2019-10-01", 1.0), dividend("2020-04-01", 2.1),
                                   dividend("2022-04-01", 1.89), dividend(QStringLiteral("%1-03-01").arg(y), 3.0),
                                   dividend("2017-04-01", nullptr), dividend("2018-04-01", 1.0), dividend("20x1-01-01", 9.0)});
    p->render_dividends(answer(divs));
    find_named<QComboBox>(p.get(), "view_box")->setCurrentText(QStringLiteral("yearly"));
    const DvdModel& m = *find_named<DvdModel>(p.get(), "model");
    QVERIFY(m.yearly());
    QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Total (adj)"));
    QCOMPARE(m.rowCount(), 6);
    QCOMPARE(row(m, 0), (QStringList{QStringLiteral("%1 YTD").arg(y), "1", "3.00", "\u2014"}));
    QCOMPARE(row(m, 1), (QStringList{"2022", "1", "1.89", "-10.0%"}));  // against 2020, the year listed before
    QCOMPARE(row(m, 2), (QStringList{"2020", "1", "2.10", "+5.0%"}));
    QCOMPARE(row(m, 3), (QStringList{"2019", "2", "2.00", "+100.0%"}));
    QCOMPARE(row(m, 4), (QStringList{"2018", "1", "1.00", "\u2014"}));  // the year before totals 0
    QCOMPARE(row(m, 5), (QStringList{"2017", "1", "0.00", "\u2014"}));
    QCOMPARE(m.index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor::fromString(DOWN_RED));
    QCOMPARE(m.index(2, 3).data(Qt::ForegroundRole).value<QColor>(), QColor::fromString(UP_GREEN));
    QVERIFY(!m.index(0, 3).data(Qt::ForegroundRole).isValid());
    // Back to the history: nothing was requested, the same rows come back.
    find_named<QComboBox>(p.get(), "view_box")->setCurrentText(QStringLiteral("history"));
    QCOMPARE(m.rowCount(), 8);
}

void TestDvdPanel::summary_pieces_data()
{
    const QDate today = app_clock::today();
    const int y = today.year();
    QTest::addColumn<QByteArray>("dividends");
    QTest::addColumn<QByteArray>("metrics");
    QTest::addColumn<QString>("summary");

    auto dump = [](const Json& j) { return QByteArray::fromStdString(j.dump()); };
    // One going ex today counts, one exactly 365 days old does not; an announced one (ex-date
    // ahead) is shown beside the trailing figure and is not part of it.
    QTest::newRow("trailing window")
        << dump(Json::array({dividend(day(today.addDays(20)), 1.5), dividend(day(today.addDays(-365)), 7.0),
                             dividend(day(today.addDays(-364)), "0.5"), dividend(day(today), 1.0)}))
        << QByteArray(R"({"metrics":{"dividend_yield":"0.0321"}})")
        << QStringLiteral("12m DPS 1.50   \u00b7   announced 1.50 (ex %1)   \u00b7   trailing yield 3.2%   \u00b7   DPS CAGR 3Y "
                          "\u2014 \u00b7 5Y \u2014")
               .arg(day(today.addDays(20)));
    // The newest complete year with dividends is two years back: the spans end there.
    QTest::newRow("growth ends at the newest complete year")
        << dump(Json::array({dividend(QStringLiteral("%1-05-01").arg(y - 2), 1.331),
                             dividend(QStringLiteral("%1-05-01").arg(y - 5), 1.0),
                             dividend(QStringLiteral("%1-05-01").arg(y - 7), 0.5)}))
        << QByteArray(R"({"metrics":{"dividend_yield":null}})")
        << QStringLiteral("12m DPS \u2014   \u00b7   trailing yield \u2014   \u00b7   DPS CAGR 3Y 10.0% \u00b7 5Y 21.6%");
}

void TestDvdPanel::summary_pieces()
{
    QFETCH(QByteArray, dividends);
    QFETCH(QByteArray, metrics);
    QFETCH(QString, summary);
    auto p = opened();
    p->render_dividends(answer(Json::parse(dividends.toStdString())));
    p->render_metrics(Json::parse(metrics.toStdString()));
    QCOMPARE(find_named<QLabel>(p.get(), "summary_label")->text(), summary);
}

void TestDvdPanel::yield_on_cost()
{
    auto p = opened();
    const QDate today = app_clock::today();
    p->render_dividends(answer(Json::array({dividend(day(today.addDays(-30)), 2.0)})));
    QVERIFY(!find_named<QDateEdit>(p.get(), "cost_date_edit")->isEnabled());
    QVERIFY(!find_named<QLabel>(p.get(), "summary_label")->text().contains(QLatin1String("yield on cost")));

    find_named<QCheckBox>(p.get(), "yoc_box")->setChecked(true);  // reloads: the cost close is cleared until its answer
    p->detach();
    QVERIFY(find_named<QDateEdit>(p.get(), "cost_date_edit")->isEnabled());
    QCOMPARE(find_named<QDateEdit>(p.get(), "cost_date_edit")->date(), today.addYears(-1));
    const QString date = day(today.addYears(-1));
    QVERIFY2(find_named<QLabel>(p.get(), "summary_label")->text().endsWith(QStringLiteral("yield on cost (%1) \u2014").arg(date)),
             qPrintable(find_named<QLabel>(p.get(), "summary_label")->text()));
    // The first bar the answer holds is the day asked for or the next trading day.
    p->render_cost(Json::parse(R"({"bars":[{"date":"x","close":"40"},{"date":"y","close":50}]})"));
    QCOMPARE(*p->cost_close(), 40.0);
    QVERIFY(find_named<QLabel>(p.get(), "summary_label")->text().endsWith(QStringLiteral("yield on cost (%1) 5.0%").arg(date)));
    p->render_cost(Json::parse(R"({"bars":[{"close":0}]})"));
    QVERIFY(find_named<QLabel>(p.get(), "summary_label")->text().endsWith(QStringLiteral("\u2014")));
    p->render_cost(Json::parse(R"({"bars":[]})"));
    QVERIFY(!p->cost_close());
}

void TestDvdPanel::empty_history_and_missing_symbol()
{
    auto p = opened();
    p->render_dividends(Json::parse(R"({"dividends":null,"currency":null})"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("no dividend history"));
    QVERIFY(shows_error(p->status_label()));
    QCOMPARE(find_named<DvdModel>(p.get(), "model")->rowCount(), 0);
    QVERIFY(find_named<QLabel>(p.get(), "summary_label")->text().startsWith(QStringLiteral("12m DPS \u2014")));
    // A list without splits still counts, "—" for an absent currency.
    p->render_dividends(Json::parse(R"({"dividends":[{"ex_date":"2024-01-02","amount_adj":1}]})"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("1 dividends \u00b7 0 splits \u00b7 adj in \u2014"));

    DvdPanel bare(*api_);
    bare.set_context(std::nullopt);
    QCOMPARE(bare.status_label()->text(), QStringLiteral("DVD needs a symbol"));
    QCOMPARE(find_named<QLabel>(&bare, "panelTitle")->text(), QStringLiteral("DVD"));
}

void TestDvdPanel::export_follows_the_shape()
{
    auto p = opened();
    p->render_dividends(answer(Json::array({dividend("2023-05-10", 2.5), dividend("2022-05-10", nullptr)})));
    QVERIFY(p->export_content()->startsWith(QStringLiteral("Ex-date,Type,As paid,Ccy,Adjusted,Ratio\r\n")));
    find_named<QComboBox>(p.get(), "view_box")->setCurrentText(QStringLiteral("yearly"));
    const QString csv = *p->export_content();
    QVERIFY2(csv.startsWith(QStringLiteral("Year,Count,Total (adj),Growth\r\n2023,1,2.50,\r\n")), qPrintable(csv));
}

QTEST_MAIN(TestDvdPanel)
#include "test_dvd_panel.moc"
