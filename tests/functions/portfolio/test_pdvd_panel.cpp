// PDVD against the real stand-in: the demo account's portfolios load with the calendar of
// expected payments, the bars of income by payment month and the coverage and basis blocks;
// the horizon re-asks for the analysis alone and keeps the portfolio; another account sees
// nothing of the demo account's portfolios; faults land on the status line and stay there
// until the next load. The marks, tooltips and counting texts run on fixtures.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/portfolio/pdvd_panel.h"
#include "core/requester.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "core/palette.h"
#include "widgets/bar_chart.h"
#include "widgets/column_spec.h"
#include "core/wire.h"

using namespace functions::portfolio;
using Json = nlohmann::ordered_json;

namespace {

// toString() gives an empty string for an invalid value, so a comparison with QString() also
// passes when the model has nothing for that role.
QString cell(const QAbstractItemModel* m, int row, int column, int role = Qt::DisplayRole)
{
    return m->index(row, column).data(role).toString();
}

// QColor::name() gives the form #rrggbb, so expected colours must go through name() as well before
// they are compared.
QString colour_at(const QAbstractItemModel* m, int row, int column)
{
    return colour_of(m->index(row, column).data(Qt::ForegroundRole)).name();
}

// Rows alone do not prove a finished load, because they stay on the board through a failed one
// (see server_faults). The status must also carry the wording of an answer with payments, so a
// portfolio that expects none never counts as loaded here.
bool loaded(const PdvdPanel& p)
{
    return p.payload() && find_named<BoardModel>(p, "board_model")->rowCount() > 0 && find_named<BarChart>(p, "chart")->bar_count() > 0 &&
           p.status_label()->text().contains(QStringLiteral(" announced"));
}

}  // namespace

// The fixture tests build their own models from JSON literals; the rest open panels against the
// server that fx_ starts. Faults are set on that shared server, so each test has to leave it
// without any.
class TestPdvdPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this after every test function and every data row, also when a failed check
    // has ended the test early, so a fault cannot leak into the next one.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void calendar_rows();
    void pay_tooltips_data();
    void pay_tooltips();
    void counts_and_notes();

    void opens_on_the_demo_portfolio();
    void the_horizon_re_asks_for_the_analysis_only();
    void other_account_gets_no_analysis();
    void server_faults_data();
    void server_faults();

private:
    std::unique_ptr<PdvdPanel> open_loaded(const QStringList& args = {});

    PanelFixture fx_;
};

// When a check fails here, Qt Test runs none of the tests, so the others can rely on a started
// server.
void TestPdvdPanel::initTestCase()
{
    QVERIFY(fx_.start());
    QVERIFY(open_loaded());  // the stand-in's histories are made once
    // Set only after the first load, which makes the histories and so must not be held to the test
    // timeouts.
    fx_.api().set_timeouts_for_testing(3, 2);
}

// Returns null when the panel does not open or is not loaded and painted within 30 seconds, so
// callers check the pointer before using it. QVERIFY cannot be used inside, since it leaves with a
// bare return and this function returns a value.
std::unique_ptr<PdvdPanel> TestPdvdPanel::open_loaded(const QStringList& args)
{
    auto p = fx_.open<PdvdPanel>(QString(), {.args = args, .size = {1500, 900}});
    if (!p || !fx_.wait_painted(*p, [&] { return loaded(*p); }, 30000)) return nullptr;
    return p;
}

// The three events cover a projected date with an estimated payment, an announced date with a
// filed payment, and an event with neither payment date nor amount. Numbers arrive both bare and
// as text.
void TestPdvdPanel::calendar_rows()
{
    const Json answer = Json::parse(R"({"events":[
        {"ex_date":"2026-09-14","ex_source":"projected","pay_date":"2026-09-27","pay_source":"estimated","amount":12.5,
         "unusual":true,"ticker":"EQNR","exchange":"OL","name":"Equinor","currency":"NOK","quantity":"600",
         "gross_base":7500,"lag_days":13,"lag_obs":4,"lag_spread":2,"lag_source":"security"},
        {"ex_date":"2026-10-01","ex_source":"announced","pay_date":"2026-10-15","pay_source":"filed","amount":"0.35",
         "unusual":false,"ticker":"BRK.B","exchange":"US","currency":"USD","quantity":10,"gross_base":"1e999"},
        {"ex_date":"2026-11-02","ex_source":"announced","pay_date":null,"amount":null,"ticker":"X; LOGOUT","exchange":"OL"}]})");
    // The panel only lends its column specs. The rows go into a separate model, so the real
    // columns are tested without loading anything.
    const PdvdPanel panel(fx_.api());
    BoardModel m(find_named<BoardModel>(panel, "board_model")->column_specs());
    m.set_rows(pdvd_board_rows(answer));
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(cell(&m, 0, 0), QStringLiteral("≈2026-09-14"));
    QCOMPARE(colour_at(&m, 0, 0), QColor(AMBER_DIM).name());
    QCOMPARE(cell(&m, 0, 0, Qt::ToolTipRole), QStringLiteral("projected — last year's ex-date shifted a year on"));
    QCOMPARE(cell(&m, 1, 0), QStringLiteral("2026-10-01"));
    QCOMPARE(colour_at(&m, 1, 0), QColor(WHITE).name());
    QCOMPARE(cell(&m, 1, 0, Qt::ToolTipRole), QStringLiteral("announced by the upcoming-dividends calendar"));
    QCOMPARE(cell(&m, 0, 1), QStringLiteral("≈2026-09-27"));
    QCOMPARE(cell(&m, 1, 1), QStringLiteral("2026-10-15"));
    QCOMPARE(colour_at(&m, 1, 1), QColor(WHITE).name());
    QCOMPARE(cell(&m, 2, 1), QStringLiteral("—"));
    // 12.5 is shown with two decimals plus a star for the unusual flag, while 0.35 further down
    // gets four decimals and no star.
    QCOMPARE(cell(&m, 0, 5), QStringLiteral("12.50*"));
    QCOMPARE(colour_at(&m, 0, 5), QColor(AMBER).name());
    QVERIFY(cell(&m, 0, 5, Qt::ToolTipRole).startsWith(QStringLiteral("far off this name's own median payment")));
    QCOMPARE(cell(&m, 1, 5), QStringLiteral("0.3500"));
    QCOMPARE(colour_at(&m, 1, 5), QColor(WHITE).name());
    QCOMPARE(cell(&m, 2, 5), QStringLiteral("—"));
    QCOMPARE(cell(&m, 0, 6), QStringLiteral("600"));
    QCOMPARE(cell(&m, 0, 7), QStringLiteral("7,500.00"));
    // 1e999 overflows a double and reads as missing: the cell shows a dash, not an infinite or
    // zero income.
    QCOMPARE(cell(&m, 1, 7), QStringLiteral("—"));
    QCOMPARE(colour_at(&m, 0, 4), QColor(MUTED).name());
    QCOMPARE(m.command_at(0), QStringLiteral("EQNR:OL DVD"));
    QCOMPARE(m.command_at(1), QStringLiteral("BRK.B:US DVD"));
    // A ticker with a semicolon and a space in it gives the row no command at all. The dot in
    // BRK.B above is accepted.
    QCOMPARE(m.command_at(2), QString());
}

// The first two rows differ in lag_source, which picks whose median the sentence names. A payment
// date without a lag reads as filed.
void TestPdvdPanel::pay_tooltips_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("tip");
    QTest::newRow("own lag") << R"({"pay_date":"2026-09-27","lag_days":13,"lag_obs":4,"lag_spread":2,"lag_source":"security"})"
                             << "ex-date + 13 days — this security's own median over 4 dated payments, which spread 2 days";
    QTest::newRow("venue lag") << R"({"pay_date":"2026-09-27","lag_days":29,"lag_obs":120,"lag_spread":9,"lag_source":"exchange"})"
                               << "ex-date + 29 days — this exchange's median over 120 dated payments, which spread 9 days";
    QTest::newRow("filed") << R"({"pay_date":"2026-09-27","lag_days":null})" << "filed by the vendor";
    // A lag of 13 days is present, but the missing payment date decides first.
    QTest::newRow("undated") << R"({"pay_date":null,"lag_days":13})"
                             << "no payment date has ever been filed for this venue, so there is no lag to date the payment from";
}

void TestPdvdPanel::pay_tooltips()
{
    QFETCH(QString, event);
    // QTEST fetches the expected value from the row's "tip" column itself, so only the input needs
    // QFETCH.
    QTEST(pdvd_pay_tooltip(Json::parse(event.toStdString())), "tip");
}

void TestPdvdPanel::counts_and_notes()
{
    QCOMPARE(pdvd_plural(1, QStringLiteral("payment")), QStringLiteral("1 payment"));
    // Zero takes the plural; only 1 is singular.
    QCOMPARE(pdvd_plural(0, QStringLiteral("payment")), QStringLiteral("0 payments"));
    const Json one = Json::parse(R"({"base_currency":"NOK","months":[{"month":"2026-03","gross_base":10}],
        "totals":{"events":1,"names":1,"gross_base":1234.5},"coverage":{"holdings":3,"ex_announced":1,"pay_unknown":0}})");
    QCOMPARE(pdvd_status(one), QStringLiteral("1,234.50 NOK over 1 payment from 1 name · 1 ex-date announced"));
    // pay_unknown is 0 here, so the note stops after the month count. In the next fixture it is 3,
    // and the note adds those events because no month's bar contains them.
    QCOMPARE(pdvd_chart_note(one), QStringLiteral("1 payment month"));
    const Json three = Json::parse(R"({"base_currency":"USD","months":[{},{},{}],
        "totals":{"events":3,"names":2,"gross_base":99},"coverage":{"ex_announced":0,"pay_unknown":3,"no_fx":1}})");
    QCOMPARE(pdvd_status(three), QStringLiteral("99.00 USD over 3 payments from 2 names · 0 ex-dates announced"));
    QCOMPARE(pdvd_chart_note(three), QStringLiteral("3 payment months · 3 events with no payment date, in none"));
    // Entries are found by position, so a pair added earlier in the block shifts these checks.
    // With pay_unknown at 3 and no_fx at 1 both entries warn in amber; the first fixture has 0 and
    // no such field, and entry 6 stays muted.
    QCOMPARE(pdvd_coverage_pairs(three).at(5).colour, AMBER);
    QCOMPARE(pdvd_coverage_pairs(three).at(6).colour, AMBER);
    QCOMPARE(pdvd_coverage_pairs(one).at(6).colour, MUTED);
    // Two kinds of nothing are told apart: four holdings without an event, and an answer with no
    // holdings, where the user is sent to PRTU.
    QCOMPARE(pdvd_status(Json::parse(R"({"totals":{"events":0},"coverage":{"holdings":4}})")),
             QStringLiteral("no dividends expected — none of these holdings paid in the trailing year"));
    QCOMPARE(pdvd_status(Json::object()), QStringLiteral("no holdings — enter trades in PRTU"));
    // Only lag_from_exchange is given. Entry 0 falls back to a dash, and entry 3 shows the count
    // in amber.
    const KvEntries basis = pdvd_basis_pairs(Json::parse(R"({"coverage":{"lag_from_exchange":2}})"));
    QCOMPARE(basis.at(0).value.toString(), QStringLiteral("—"));
    QCOMPARE(basis.at(3).value.toString(), QStringLiteral("2"));
    QCOMPARE(basis.at(3).colour, AMBER);
}

void TestPdvdPanel::opens_on_the_demo_portfolio()
{
    auto p = open_loaded();
    QVERIFY(p);
    BoardModel* board_model = find_named<BoardModel>(*p, "board_model");
    QCOMPARE(p->portfolio_box()->currentText(), QStringLiteral("Norway income"));
    QCOMPARE(p->display_title(), QStringLiteral("PDVD Norway income"));
    QCOMPARE(p->horizon(), 12);
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    QVERIFY(p->status_label()->text().contains(QStringLiteral(" NOK over ")));
    // The bars are the payment months; every event's income is in the base currency.
    QCOMPARE(find_named<BarChart>(*p, "chart")->bar_count(), int(wire::list(*p->payload(), "months").size()));
    for (int r = 0; r < board_model->rowCount(); ++r) QVERIFY(cell(board_model, r, 7) != QStringLiteral("—"));
    QVERIFY(board_model->command_at(0).endsWith(QStringLiteral(" DVD")));
    const std::optional<QString> csv = p->export_content();
    // The optional is tested before it is read, so a panel with nothing to export fails the check
    // instead of crashing the test.
    QVERIFY(csv && csv->startsWith(QStringLiteral("Ex date,Pay date,Ticker,Name,Cur,Per share,Shares,Income")));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("pdvd_panel")));
    p->detach();
}

void TestPdvdPanel::the_horizon_re_asks_for_the_analysis_only()
{
    auto p = open_loaded();
    QVERIFY(p);
    const qint64 id = *p->current_id();
    // answered() counts requests by method and path. Taken after the first load, this count is the
    // baseline for the last comparison with the list.
    const int lists = fx_.server().answered("GET", QStringLiteral("/v1/portfolios"));
    const int events = find_named<BoardModel>(*p, "board_model")->rowCount();
    // Index 3 stands for 24 months and index 0 further down for 3; the panel opened on 12.
    find_named<QComboBox>(*p, "horizon")->setCurrentIndex(3);
    QCOMPARE(p->horizon(), 24);
    const QString end = app_clock::today().addMonths(24).toString(Qt::ISODate);
    // The wait is on the payload's own end date. horizon() already changes with the box, before
    // any answer has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(wire::text_or_empty(*p->payload(), "horizon_end"), end, 20000);
    QVERIFY(find_named<BoardModel>(*p, "board_model")->rowCount() > events);
    QCOMPARE(*p->current_id(), id);
    find_named<QComboBox>(*p, "horizon")->setCurrentIndex(0);
    // QDate::addMonths falls back to the last day of a shorter month: 30 November plus 3 months is
    // the last day of February. The server's date has to follow the same rule.
    QTRY_COMPARE_WITH_TIMEOUT(wire::text_or_empty(*p->payload(), "horizon_end"),
                              app_clock::today().addMonths(3).toString(Qt::ISODate), 20000);
    QCOMPARE(fx_.server().answered("GET", QStringLiteral("/v1/portfolios")), lists);
    // A horizon the stand-in does not offer is refused.
    RequesterId own(QStringLiteral("pdvd-test:"));
    std::optional<ApiError> refused;
    bool answered = false;
    // Sent through the client directly, past the horizon box. Both callbacks set answered, so an
    // unexpected success ends the wait at once and then fails on the empty refused.
    fx_.api().get(own, QStringLiteral("/v1/portfolios/%1/income").arg(id), {{QStringLiteral("months"), 5}},
                  [&](const Json&) { answered = true; },
                  [&](const ApiError& e) {
                      refused = e;
                      answered = true;
                  });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QVERIFY(refused);
    QCOMPARE(refused->status, std::optional<int>(422));
    p->detach();
}

void TestPdvdPanel::other_account_gets_no_analysis()
{
    auto demo_panel = open_loaded();
    QVERIFY(demo_panel);
    // A real id from the demo account, so the refusal below comes from who is asking and not from
    // an id that does not exist.
    const qint64 demo = *demo_panel->current_id();
    const QString token = fx_.server().new_account(QStringLiteral("pdvd-second@tavrel.test"));
    ApiClient api(fx_.server().base_url(), token);
    RequesterId own(QStringLiteral("pdvd-test:"));
    std::optional<int> status;
    bool answered = false;
    api.get(own, QStringLiteral("/v1/portfolios/%1/income").arg(demo), [&](const Json&) { answered = true; },
            [&](const ApiError& e) {
                status = e.status;
                answered = true;
            });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QCOMPARE(status, std::optional<int>(404));
    PdvdPanel p(api);
    p.set_context(std::nullopt, {QString::number(demo)});
    // This wait must come before the checks below: until the list has been answered, zero requests
    // and zero bars would hold for any panel.
    QTRY_COMPARE_WITH_TIMEOUT(p.status_label()->text(), QStringLiteral("no portfolios — create one in PRTU"), 20000);
    // The id handed over is not in this account's list, so the panel never asks for its analysis.
    QCOMPARE(p.analysis_requests(), 0);
    QCOMPARE(find_named<BarChart>(p, "chart")->bar_count(), 0);
    QCOMPARE(find_named<ElidedLabel>(p, "chartNote")->text(), QString());
    p.detach();
}

// Four kinds of fault on two paths make eight rows. The income path holds a portfolio id that is
// known only after a load, so the table carries a short word that the test turns into the full
// path.
void TestPdvdPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"500", "stall", "truncate", "wrong_types"}) {
        QTest::newRow(qPrintable(QStringLiteral("list %1").arg(QLatin1String(kind)))) << QStringLiteral("/v1/portfolios")
                                                                                      << QString::fromLatin1(kind);
        QTest::newRow(qPrintable(QStringLiteral("income %1").arg(QLatin1String(kind)))) << QStringLiteral("income")
                                                                                        << QString::fromLatin1(kind);
    }
}

void TestPdvdPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    auto p = open_loaded();
    QVERIFY(p);
    const int rows = find_named<BoardModel>(*p, "board_model")->rowCount();
    if (path == QLatin1String("income")) path = QStringLiteral("/v1/portfolios/%1/income").arg(*p->current_id());
    // Set only after a good load, so there are rows on the board that the failed reload could
    // wrongly clear.
    QVERIFY(fx_.fault(path, kind));
    p->reload();
    // The second condition keeps the wait from ending while the status still shows the loading
    // text.
    QTRY_VERIFY_WITH_TIMEOUT(PanelFixture::error_coloured(p->status_label()) &&
                                 p->status_label()->text() != QStringLiteral("loading…"),
                             20000);
    QCOMPARE(find_named<BoardModel>(*p, "board_model")->rowCount(), rows);
    QVERIFY(find_named<QComboBox>(*p, "horizon")->isEnabled());
    QVERIFY(fx_.clear_faults());
    // A new horizon asks for the analysis alone, which is enough to recover from a fault on the
    // income path. A fault on the list needs the reload() below, since the horizon never fetches
    // the list again.
    find_named<QComboBox>(*p, "horizon")->setCurrentIndex(1);
    if (path == QLatin1String("/v1/portfolios")) p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!PanelFixture::error_coloured(p->status_label()) && loaded(*p), 20000);
    p->detach();
}

// Creates a full QApplication, which the panels need because they are widgets.
QTEST_MAIN(TestPdvdPanel)
#include "test_pdvd_panel.moc"
