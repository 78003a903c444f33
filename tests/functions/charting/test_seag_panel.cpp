// SEAG against the real stand-in: the last N calendar years rebased at their first day over
// one month axis, the current year in amber, the average path of month-end levels, the month
// table, the years list and its argument, the short and stale histories, the export before
// and after an answer, and the error paths through the fault switch.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/charting/seag_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/board_model.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_items.h"

using namespace functions::charting;
using Json = nlohmann::ordered_json;

namespace {

// Weekday closes from `from` to `to`, leaving out the days of `gap_month` (1-12; 0: none).
Json weekdays(QDate from, QDate to, int gap_month = 0)
{
    Json bars = Json::array();
    int i = 0;
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        if (d.dayOfWeek() > 5 || d.month() == gap_month) continue;
        bars.push_back({{"date", d.toString(Qt::ISODate).toStdString()}, {"close", 50.0 + 10.0 * std::sin(++i * 0.05)}});
    }
    return Json{{"bars", bars}, {"currency", "USD"}, {"adjusted", "split"}};
}

QString cell(const SeagPanel& p, int row, int column)
{
    return find_named<BoardModel>(&p, "model")->index(row, column).data().toString();
}

}  // namespace

class TestSeagPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void export_before_the_first_answer();
    void years_over_one_axis();
    void years_argument_and_list_data();
    void years_argument_and_list();
    void histories_data();
    void histories();
    void a_missing_month_breaks_the_chain();
    void missing_symbol();
    void first_days_of_a_year_data();
    void first_days_of_a_year();
    void server_faults_data();
    void server_faults();
    void grabs();

private:
    PanelFixture fx_;
};

void TestSeagPanel::initTestCase() { QVERIFY(fx_.start()); }

void TestSeagPanel::cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

// A failed case leaves no fault behind for the next one.
void TestSeagPanel::cleanup() { QVERIFY(fx_.clear_faults()); }

void TestSeagPanel::first_days_of_a_year_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<int>("newest");  // the newest year drawn
    QTest::addColumn<QString>("note");
    // Saturday 2 January 2027: 2027 has no session yet, and the status says so.
    QTest::newRow("before the first session") << "2027-01-02T12:00:00Z" << 2026 << " · no 2027 session yet";
    // Tuesday 5 January after the close: 2027 has its first two sessions, drawn amber.
    QTest::newRow("after the first sessions") << "2027-01-05T22:00:00Z" << 2027 << "";
}

void TestSeagPanel::first_days_of_a_year()
{
    QFETCH(QString, reading);
    QFETCH(int, newest);
    QFETCH(QString, note);
    PanelFixture early({QStringLiteral("--clock"), reading});
    QVERIFY(early.start());
    auto seag = early.open<SeagPanel>(QStringLiteral("AAPL"), {});
    QTRY_VERIFY_WITH_TIMEOUT(seag->paths().has_value(), 15000);
    QCOMPARE(seag->paths()->years.back().first, newest);
    QCOMPARE(seag->status_label()->text(), QStringLiteral("10 years · avg path = month-end means") + note);
    QVERIFY(!PanelFixture::error_coloured(seag->status_label()));
    const QStringList legend = find_named<MultiLineChart>(seag.get(), "chart")->plot()->legend()->names();
    QCOMPARE(legend.contains(QString::number(newest)), newest == 2027);
    seag.reset();
    // Back to the suite's reading for the other cases.
    app_clock::pin(fx_.server().now());
}

void TestSeagPanel::export_before_the_first_answer()
{
    SeagPanel seag(fx_.api());
    QCOMPARE(*seag.export_content(), QStringLiteral("Month,Avg,Hit rate,N\r\n") + QStringLiteral(",,,\r\n").repeated(12));
}

void TestSeagPanel::years_over_one_axis()
{
    auto seag = fx_.open<SeagPanel>(QStringLiteral("AAPL"), {});
    QTRY_VERIFY_WITH_TIMEOUT(seag->paths().has_value(), 15000);
    QCOMPARE(find_named<QLabel>(seag.get(), "panelTitle")->text(), QStringLiteral("AAPL SEAG"));
    QCOMPARE(seag->years_back(), 10);
    QCOMPARE(seag->status_label()->text(), QStringLiteral("10 years · avg path = month-end means"));
    QVERIFY(!PanelFixture::error_coloured(seag->status_label()));

    // Ten dim years, the current one amber and named, then the dashed average.
    const int year = app_clock::today().year();
    const auto& years = seag->paths()->years;
    QCOMPARE(int(years.size()), 10);
    QCOMPARE(years.front().first, year - 9);
    QCOMPARE(years.back().first, year);
    QCOMPARE(find_named<MultiLineChart>(seag.get(), "chart")->plot()->legend()->names(), (QStringList{QString::number(year), QStringLiteral("avg 10y")}));
    const auto& curves = find_named<MultiLineChart>(seag.get(), "chart")->series_curves();
    QCOMPARE(int(curves.size()), 11);
    QCOMPARE(curves.front()->pen().color(), QColor(SERIES_DIM));
    QCOMPARE(curves.at(9)->pen().color(), QColor(AMBER));
    QCOMPARE(curves.at(9)->pen().widthF(), 2.0);
    QCOMPARE(curves.back()->pen().style(), Qt::DashLine);
    // Each year starts at 100 on its first trading day, on the axis of its day in the year.
    QCOMPARE(curves.front()->ys().front(), 100.0);
    QVERIFY(curves.front()->xs().front() < 0.2 && curves.front()->xs().back() > 11.5);
    // The average starts at (0, 100) and ends at December's month-end level.
    QCOMPARE(seag->paths()->average.front(), (std::pair<double, double>{0.0, 100.0}));
    QCOMPARE(seag->paths()->average.back().first, 12.0);

    // The table: twelve months, every one with ten returns (January of the oldest year uses
    // the December before it).
    QCOMPARE(find_named<BoardModel>(seag.get(), "model")->rowCount(), 12);
    QCOMPARE(cell(*seag, 0, 0), QStringLiteral("Jan"));
    QCOMPARE(cell(*seag, 11, 0), QStringLiteral("Dec"));
    for (int r = 0; r < 11; ++r) QCOMPARE(cell(*seag, r, 3), QStringLiteral("10"));
    QVERIFY(cell(*seag, 0, 1).contains(QRegularExpression(QStringLiteral("^[+-]\\d+\\.\\d\\d%$"))));
    QVERIFY(cell(*seag, 0, 2).contains(QRegularExpression(QStringLiteral("^\\d+%$"))));
    const QVariant fg = find_named<BoardModel>(seag.get(), "model")->index(0, 1).data(Qt::ForegroundRole);
    QVERIFY(fg.isValid());
    const QStringList csv = seag->export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(csv.size(), 13);
    QVERIFY(csv.at(1).startsWith(QStringLiteral("Jan,")));
}

void TestSeagPanel::years_argument_and_list_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("years");
    QTest::newRow("15") << QStringList{"15"} << 15;
    QTest::newRow("5") << QStringList{"5"} << 5;
    QTest::newRow("7 is not offered") << QStringList{"7"} << 10;
    QTest::newRow("non-finite") << QStringList{"1E999"} << 10;
}

void TestSeagPanel::years_argument_and_list()
{
    QFETCH(QStringList, args);
    QFETCH(int, years);
    auto seag = fx_.open<SeagPanel>(QStringLiteral("EQNR:OL"), {.args = args});
    QCOMPARE(seag->years_back(), years);
    QTRY_VERIFY_WITH_TIMEOUT(seag->paths().has_value(), 15000);
    QCOMPARE(seag->status_label()->text(), QStringLiteral("%1 years · avg path = month-end means").arg(years));
    QVERIFY(seag->args() == args);

    // A change of the list redraws from the stored points without a request.
    const int reads = fx_.server().answered("GET", QStringLiteral("/v1/securities/%1/eod").arg(*seag->security()->id()));
    find_named<QComboBox>(seag.get(), "years_box")->setCurrentText(QStringLiteral("20"));
    QCOMPARE(int(seag->paths()->years.size()), 20);
    QCOMPARE(seag->status_label()->text(), QStringLiteral("20 years · avg path = month-end means"));
    QCOMPARE(find_named<MultiLineChart>(seag.get(), "chart")->series_count(), 21);
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/securities/%1/eod").arg(*seag->security()->id())), reads);
    QVERIFY(seag->args() == args);  // the choice is not written into the arguments
}

void TestSeagPanel::histories_data()
{
    const int year = app_clock::today().year();
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("years");
    QTest::addColumn<QStringList>("legend");
    QTest::newRow("since mid-2019") << QDate(2019, 7, 1) << app_clock::today().addDays(-1) << year - 2019 + 1
                                    << QStringList{QString::number(year), QStringLiteral("avg %1y").arg(year - 2019 + 1)};
    QTest::newRow("one year alone") << QDate(year, 1, 2) << app_clock::today().addDays(-1) << 1
                                    << QStringList{QString::number(year)};
    QTest::newRow("ended last year") << QDate(year - 3, 1, 1) << QDate(year - 1, 11, 30) << 3
                                     << QStringList{QStringLiteral("avg 3y")};
}

void TestSeagPanel::histories()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, years);
    QFETCH(QStringList, legend);
    SeagPanel seag(fx_.api());
    seag.on_eod(weekdays(from, to));
    QCOMPARE(seag.status_label()->text(), QStringLiteral("%1 years · avg path = month-end means").arg(years));
    QCOMPARE(int(seag.paths()->years.size()), years);
    QCOMPARE(find_named<MultiLineChart>(&seag, "chart")->plot()->legend()->names(), legend);
    QCOMPARE(find_named<MultiLineChart>(&seag, "chart")->series_count(), years + (years > 1 ? 1 : 0));
    // The oldest year is rebased at its first stored day.
    const auto& first = seag.paths()->years.front().second.front();
    QCOMPARE(first.second, 100.0);
    QCOMPARE(first.first, studies::month_fraction(from.dayOfWeek() > 5 ? from.addDays(8 - from.dayOfWeek()) : from));
}

void TestSeagPanel::a_missing_month_breaks_the_chain()
{
    // March is missing every year: neither March nor April has a return.
    SeagPanel seag(fx_.api());
    find_named<QComboBox>(&seag, "years_box")->setCurrentText(QStringLiteral("5"));
    seag.on_eod(weekdays(QDate(2018, 1, 1), QDate(2025, 12, 31), 3));
    QCOMPARE(cell(seag, 2, 3), QStringLiteral("0"));
    QCOMPARE(cell(seag, 2, 1), QStringLiteral("\u2014"));
    QCOMPARE(cell(seag, 2, 2), QStringLiteral("\u2014"));
    QCOMPARE(cell(seag, 3, 3), QStringLiteral("0"));
    QCOMPARE(cell(seag, 4, 3), QStringLiteral("5"));
    // January of the oldest drawn year (2021) uses the December before it.
    QCOMPARE(cell(seag, 0, 3), QStringLiteral("5"));

    // An answer without a readable close keeps the chart and the table.
    seag.on_eod(Json{{"bars", Json::array({{{"date", "2024-01-02"}, {"close", "n/a"}}})}});
    QCOMPARE(seag.status_label()->text(), QStringLiteral("no price history for this security"));
    QVERIFY(PanelFixture::error_coloured(seag.status_label()));
    QCOMPARE(cell(seag, 4, 3), QStringLiteral("5"));
    QCOMPARE(find_named<MultiLineChart>(&seag, "chart")->series_count(), 6);
}

void TestSeagPanel::missing_symbol()
{
    auto bare = fx_.open<SeagPanel>(QString(), {});
    QCOMPARE(bare->status_label()->text(), QStringLiteral("SEAG needs a symbol"));
    QVERIFY(PanelFixture::error_coloured(bare->status_label()));
}

void TestSeagPanel::server_faults_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows<QByteArray>("",
                               {.wrong_types = "malformed price history: a bar without a date",
                                .path = "/v1/securities/"});
}

void TestSeagPanel::server_faults()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, status);
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 1.0);
    SeagPanel seag(api);
    seag.resize(1200, 800);
    seag.show();
    seag.set_context(*fx_.security(QStringLiteral("XAUUSD:COMM")));
    QTRY_VERIFY_WITH_TIMEOUT(seag.paths().has_value(), 15000);
    const QString jan = cell(seag, 0, 1);

    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/"), QString::fromLatin1(kind)));
    seag.reload();
    QTRY_VERIFY_WITH_TIMEOUT(seag.status_label()->text().startsWith(status), 15000);
    QVERIFY(PanelFixture::error_coloured(seag.status_label()));
    QCOMPARE(cell(seag, 0, 1), jan);  // the table keeps what it showed
    QVERIFY(find_named<QComboBox>(&seag, "years_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    find_named<QComboBox>(&seag, "years_box")->setCurrentText(QStringLiteral("5"));
    seag.reload();
    QTRY_COMPARE_WITH_TIMEOUT(seag.status_label()->text(), QStringLiteral("5 years · avg path = month-end means"), 15000);
    QVERIFY(!PanelFixture::error_coloured(seag.status_label()));
}

void TestSeagPanel::grabs()
{
    auto seag = fx_.open<SeagPanel>(QStringLiteral("AAPL"), {});
    QVERIFY(fx_.wait_painted(*seag, [&] { return seag->paths().has_value(); }));
    QVERIFY(fx_.grab_to_artifact(*seag, QStringLiteral("seag_aapl")));
}

QTEST_MAIN(TestSeagPanel)
#include "test_seag_panel.moc"
