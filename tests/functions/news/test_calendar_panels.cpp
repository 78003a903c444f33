// The market calendars against the stand-in: EVTS and CACS (their window, market, type and
// watchlist narrowing, the rows' texts and drill-down), CDR (one read, a local market filter,
// holidays merged by date), the readers on hand-made answers, and the stand-in's faults.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/news/cdr_panel.h"
#include "functions/news/ecdr_panel.h"
#include "functions/news/event_calendar_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "core/palette.h"

using namespace functions::news;

namespace {

// Returns the first match as text. A missing key and a present but empty value both give an empty
// string, so checks that a parameter was left out go through has_param instead.
QString param(const QueryParams& params, const QString& key)
{
    for (const auto& [k, v] : params)
        if (k == key) return v.toString();
    return QString();
}

// Tells an absent key from an empty one. The panels drop a filter that is off rather than send it
// blank, and only this check can see that.
bool has_param(const QueryParams& params, const QString& key)
{
    return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == key; });
}

// Reads the display text, what the table shows, not the value behind it. An invalid index gives an
// empty string, so a row or column out of range shows up as a failed comparison.
QString cell(const QAbstractItemModel* model, int row, int column)
{
    return model->index(row, column).data().toString();
}

// ISO dates sort as text in date order, which lets the tests below compare cells with >= and <=.
// With today at 2026-11-04, day(-7) is "2026-10-28" and day(31) is "2026-12-05".
QString day(int offset) { return app_clock::today().addDays(offset).toString(Qt::ISODate); }

}  // namespace

// The tests share one fixture and its server, but build their own panels. Most follow one pattern:
// change a control, read last_params() for what was asked, wait until the status label has
// settled, then compare the table with the status text.
class TestCalendarPanels : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs no test function when initTestCase fails, so a server that does not start is
    // reported once here.
    void initTestCase() { QVERIFY(fx_.start()); }
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void readers_data();
    void readers();
    void holiday_rows_merge_by_date_then_market();
    void evts_window_market_and_watchlist();
    void cacs_types_and_rows();
    void watchlist_only_is_the_callers_own();
    void cdr_filters_locally();
    void ecdr_window_and_local_deal_filter();
    void server_faults_data();
    void server_faults();

private:
    // Shows the panel before giving it its context, with no security and the command's arguments
    // as text. It does not wait for the answer: callers must wait for load_settled before they
    // read rows. The panel uses the fixture's client, which outlives it because the fixture
    // belongs to the test class.
    template <class P>
    std::unique_ptr<P> open(const QStringList& args)
    {
        auto p = std::make_unique<P>(fx_.api());
        p->resize(1500, 900);
        p->show();
        p->set_context(std::nullopt, args);
        return p;
    }

    // In the autumn reporting season (Wednesday 4 November 2026, 15:00 UTC), so the earnings
    // calendar's month ahead holds reports; between seasons it is rightly empty.
    PanelFixture fx_{{QStringLiteral("--clock"), QStringLiteral("2026-11-04T15:00:00Z")}};
};

// Each row names a reader, the JSON it gets and the text expected. The JSON is raw text, so a
// string value needs its own quotes inside the R"()" literal.
void TestCalendarPanels::readers_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("timing before") << "timing" << R"("BeforeMarket")" << "BMO";
    QTest::newRow("timing after") << "timing" << R"("AfterMarket")" << "AMC";
    // These two rows fix the match as exact: neither another case nor a longer word counts. The
    // DAYB board's own timing rule is looser, so the two must not be merged without changing one
    // set of rows.
    QTest::newRow("timing lower case") << "timing" << R"("beforemarket")" << "—";
    QTest::newRow("timing longer word") << "timing" << R"("BeforeMarketOpen")" << "—";
    QTest::newRow("timing null") << "timing" << "null" << "—";
    QTest::newRow("timing number") << "timing" << "1" << "—";
    QTest::newRow("amount null") << "amount" << "null" << "—";
    // An amount may arrive as a number or as decimal text. Trailing zeros go, so "0.3300" shows as
    // 0.33.
    QTest::newRow("amount decimal text") << "amount" << R"("0.3300")" << "0.33";
    QTest::newRow("amount whole") << "amount" << "2" << "2";
    // Six significant digits are kept: 1234567.8 needs seven before the point, so it turns to
    // exponent form, 1.23457e+06.
    QTest::newRow("amount above a million") << "amount" << "1234567.8" << "1.23457e+06";
    QTest::newRow("amount tiny") << "amount" << "0.00001234" << "1.234e-05";
    // 1e999 is beyond a double's range. It is quoted because the JSON parser itself would throw on
    // the bare number, before the reader was reached.
    QTest::newRow("amount not finite") << "amount" << R"("1e999")" << "—";
    QTest::newRow("amount words") << "amount" << R"("soon")" << "—";
    QTest::newRow("hours both") << "hours" << R"({"hours": {"open_local": "09:00:00", "close_local": "16:20:00"}})" << "09:00–16:20";
    // Both ends are needed; with one missing the reader gives a dash, not half a range.
    QTest::newRow("hours one missing") << "hours" << R"({"hours": {"open_local": "09:00:00"}})" << "—";
    QTest::newRow("hours null") << "hours" << R"({"hours": null})" << "—";
    QTest::newRow("hours mistyped") << "hours" << R"({"hours": {"open_local": 9, "close_local": 16}})" << "—";
    QTest::newRow("status open") << "status" << R"({"is_open": true})" << "● open";
    QTest::newRow("status closed") << "status" << R"({"is_open": false})" << "closed";
    // Three states: only a real true or false counts. Null and the text "true" both give "?", so a
    // market of unknown state is not shown as closed.
    QTest::newRow("status unknown") << "status" << R"({"is_open": null})" << "?";
    QTest::newRow("status mistyped") << "status" << R"({"is_open": "true"})" << "?";
    // A set offer price wins over the range: 17.50 is shown although 15 to 17 is also there.
    QTest::newRow("ipo priced") << "price" << R"({"offer_price": "17.50", "price_from": 15, "price_to": 17})" << "17.5";
    // With the offer price null the range is used, and its two ends may differ in type: 15 as a
    // number and "17" as text still join to 15–17.
    QTest::newRow("ipo range") << "price" << R"({"offer_price": null, "price_from": 15, "price_to": "17"})" << "15–17";
    QTest::newRow("ipo half a range") << "price" << R"({"price_from": 15, "price_to": null})" << "—";
    QTest::newRow("ipo dated") << "date" << R"({"start_date": "2027-01-12", "filing_date": "2026-11-30"})" << "2027-01-12";
    // The start date comes first. The filing date only fills in for it, and the "filed" prefix
    // keeps the two apart in one column.
    QTest::newRow("ipo filing") << "date" << R"({"start_date": null, "filing_date": "2026-11-30"})" << "filed 2026-11-30";
    QTest::newRow("ipo nothing dated") << "date" << R"({})" << "filed —";
    // Shares are shown whole and grouped in thousands, so the half share in 2500000.5 disappears.
    QTest::newRow("ipo shares") << "shares" << R"({"shares": "2500000.5"})" << "2,500,000";
    QTest::newRow("ipo shares null") << "shares" << R"({"shares": null})" << "—";
    // 1e300 is finite but fits no 64-bit integer, so it must end as a dash and not reach an
    // integer conversion.
    QTest::newRow("ipo shares huge") << "shares" << R"({"shares": 1e300})" << "—";
}

void TestCalendarPanels::readers()
{
    QFETCH(QString, reader);
    QFETCH(QString, json);
    QFETCH(QString, expected);
    const Json value = Json::parse(json.toStdString());
    // Stays empty when the row's reader name matches no branch below. Since no row expects an
    // empty text, a mistyped name fails the comparison.
    QString got;
    if (reader == QLatin1String("timing")) got = EvtsPanel::timing_text(value);
    if (reader == QLatin1String("amount")) got = CacsPanel::amount_text(value);
    if (reader == QLatin1String("hours")) got = cdr_hours_text(value);
    if (reader == QLatin1String("status")) got = cdr_status_text(value);
    if (reader == QLatin1String("price")) got = ecdr_price_text(value);
    if (reader == QLatin1String("date")) got = ecdr_date_text(value);
    if (reader == QLatin1String("shares")) got = ecdr_shares_text(value);
    QCOMPARE(got, expected);
}

// Checks the merge on two small calendars that share both dates, so the date order, the exchange
// order and the order within one market all come into play.
void TestCalendarPanels::holiday_rows_merge_by_date_then_market()
{
    const Json us = Json::parse(R"({"exchange": "US", "holidays": [{"date": "2027-01-01", "name": "New Year", "type": "holiday"}],
                                    "early_closes": [{"date": "2026-12-24", "name": "Christmas Eve"}]})");
    // The second calendar has a holiday without name or type, and an early close on that same day.
    // The missing texts must become dashes and neither entry may swallow the other.
    const Json ol = Json::parse(R"({"exchange": "OL", "holidays": [{"date": "2026-12-24", "name": "Christmas Eve", "type": "holiday"},
                                                                    {"date": "2027-01-01"}],
                                    "early_closes": [{"date": "2027-01-01", "name": "odd"}]})");
    // US is passed before OL, yet OL must come first on a shared date: the order comes from the
    // exchange code, not from the order of the arguments.
    const BoardEntries rows = cdr_holiday_rows({&us, &ol});
    QStringList seen;
    for (const BoardEntry& e : rows) {
        // The entries must be plain rows; std::get throws if one holds another kind of entry.
        const BoardRow& r = std::get<BoardRow>(e);
        seen << QStringLiteral("%1 %2 %3 %4").arg(r.value("date").toString(), r.value("mkt").toString(),
                                                  r.value("name").toString(), r.value("type").toString());
    }
    // Same date: exchange order; one market's holiday before its early close on the same day.
    QCOMPARE(seen, (QStringList{"2026-12-24 OL Christmas Eve holiday", "2026-12-24 US Christmas Eve early close",
                                "2027-01-01 OL — —", "2027-01-01 OL odd early close", "2027-01-01 US New Year holiday"}));
}

void TestCalendarPanels::evts_window_market_and_watchlist()
{
    // Typed in lower case on purpose: both the box and the request must carry OL.
    auto p = open<EvtsPanel>({QStringLiteral("ol")});
    BoardModel* board_model = find_named<BoardModel>(*p, "board_model");
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    QCOMPARE(find_named<QComboBox>(*p, "market_box")->currentText(), QStringLiteral("OL"));
    QCOMPARE(param(p->last_params(), QStringLiteral("market")), QStringLiteral("OL"));
    // The default window runs from a week back to two weeks ahead, so with today at 4 November it
    // is 28 October to 18 November.
    QCOMPARE(param(p->last_params(), QStringLiteral("from")), day(-7));
    QCOMPARE(param(p->last_params(), QStringLiteral("to")), day(14));
    QCOMPARE(param(p->last_params(), QStringLiteral("limit")), QStringLiteral("2000"));
    // An unticked box leaves the key out; it does not send "false".
    QVERIFY(!has_param(p->last_params(), QStringLiteral("watchlist_only")));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));

    // A window wide enough to hold a reporting season: every row is an OL stock with its DES.
    find_named<QComboBox>(*p, "range_box")->setCurrentText(QStringLiteral("+1M"));
    // Read straight after the change, without waiting: the parameters are set when the request is
    // made, not when its answer comes.
    QCOMPARE(param(p->last_params(), QStringLiteral("to")), day(31));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    // Zero rows is accepted here, with its own status text, so the checks below hold for whatever
    // the server's calendar contains.
    const int rows = board_model->rowCount();
    QCOMPARE(p->status_label()->text(),
             rows ? QStringLiteral("%1 report dates").arg(rows) : QStringLiteral("no reports in range"));
    for (int r = 0; r < rows; ++r) {
        QCOMPARE(cell(board_model, r, 3), QStringLiteral("OL"));
        QVERIFY(cell(board_model, r, 0) >= day(-7) && cell(board_model, r, 0) <= day(31));
        QVERIFY(QStringList({"BMO", "AMC", "—"}).contains(cell(board_model, r, 5)));
        // The drill-down is built from the row's ticker and its market: a ticker ABC gives "ABC:OL
        // DES".
        QCOMPARE(board_model->command_at(r), cell(board_model, r, 1) + QStringLiteral(":OL DES"));
    }
    if (rows) {
        // The spy must exist before open_row, or the signal would be missed. Exactly one command
        // is expected for one opened row.
        QSignalSpy command(p.get(), &Panel::command_requested);
        p->open_row(0);
        QCOMPARE(command.count(), 1);
    }

    // From here the controls change without waits between them, so requests may overtake one
    // another. Only the parameters are checked at each step; the wait at the end covers the last
    // request.
    find_named<QComboBox>(*p, "range_box")->setCurrentText(QStringLiteral("today"));
    QCOMPARE(param(p->last_params(), QStringLiteral("from")), day(0));
    QCOMPARE(param(p->last_params(), QStringLiteral("to")), day(0));
    // "all" is a choice in the box, not a market code, so it must remove the parameter rather than
    // be sent.
    find_named<QComboBox>(*p, "market_box")->setCurrentText(QStringLiteral("all"));
    QVERIFY(!has_param(p->last_params(), QStringLiteral("market")));
    find_named<QCheckBox>(*p, "watchlist_box")->setChecked(true);
    QCOMPARE(param(p->last_params(), QStringLiteral("watchlist_only")), QStringLiteral("true"));
    find_named<QCheckBox>(*p, "watchlist_box")->setChecked(false);
    QVERIFY(!has_param(p->last_params(), QStringLiteral("watchlist_only")));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    // Requests replaced by a later one must not leave an error behind on the label.
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
}

void TestCalendarPanels::cacs_types_and_rows()
{
    auto p = open<CacsPanel>({});
    BoardModel* board_model = find_named<BoardModel>(*p, "board_model");
    // Widened before the first wait, so the rows read below belong to the month and not to the
    // default window.
    find_named<QComboBox>(*p, "range_box")->setCurrentText(QStringLiteral("+1M"));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    // Dividends come monthly, quarterly and yearly: a month always holds some.
    const int rows = board_model->rowCount();
    QVERIFY2(rows > 0, qPrintable(p->status_label()->text()));
    int splits = 0;
    // Checks the rows and counts the splits in one pass, so that the status text can be compared
    // with what the table really holds.
    for (int r = 0; r < rows; ++r) {
        const QString type = cell(board_model, r, 3);
        QVERIFY(type == QLatin1String("dividend") || type == QLatin1String("split"));
        if (type == QLatin1String("split")) ++splits;
        // Column 6 has no value for a dividend and must show a dash, not an empty cell.
        if (type == QLatin1String("dividend")) QCOMPARE(cell(board_model, r, 6), QStringLiteral("—"));
        QVERIFY(!cell(board_model, r, 1).isEmpty() && !board_model->command_at(r).isEmpty());
    }
    // The first number counts all rows, splits included: 40 rows of which 3 are splits read "40
    // actions · 3 splits".
    QCOMPARE(p->status_label()->text(), QStringLiteral("%1 actions · %2 splits").arg(rows).arg(splits));
    QVERIFY(!has_param(p->last_params(), QStringLiteral("type")));

    // Unlike CDR's market box, the type filter is part of the request, so the table has to be
    // waited for again.
    find_named<QComboBox>(*p, "lead_box")->setCurrentText(QStringLiteral("dividend"));  // the type
    QCOMPARE(param(p->last_params(), QStringLiteral("type")), QStringLiteral("dividend"));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    for (int r = 0; r < board_model->rowCount(); ++r) QCOMPARE(cell(board_model, r, 3), QStringLiteral("dividend"));
    // Two texts are right: a count with no splits, or the empty-range text when the filter leaves
    // no rows.
    QVERIFY2(p->status_label()->text().endsWith(QStringLiteral(" · 0 splits")) ||
                 p->status_label()->text() == QLatin1String("no actions in range"),
             qPrintable(p->status_label()->text()));
}

void TestCalendarPanels::watchlist_only_is_the_callers_own()
{
    // The demo account's lists narrow its calendar; an account without lists gets nothing.
    auto demo = open<CacsPanel>({});
    find_named<QComboBox>(*demo, "range_box")->setCurrentText(QStringLiteral("+1M"));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(demo->status_label()), 15000);
    // The unfiltered count is taken before the box is ticked, as the upper limit for the filtered
    // one.
    const int all = find_named<BoardModel>(*demo, "board_model")->rowCount();
    find_named<QCheckBox>(*demo, "watchlist_box")->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(demo->status_label()), 15000);
    // Not strictly fewer: the account's lists may cover all the rows shown.
    QVERIFY(find_named<BoardModel>(*demo, "board_model")->rowCount() <= all);
    QVERIFY(!PanelFixture::error_coloured(demo->status_label()));

    // A second account with its own token, so that only the caller's identity differs from the
    // query above.
    const QString token = fx_.server().new_account(QStringLiteral("calendar-second@tavrel.test"));
    QVERIFY(!token.isEmpty());
    // Declared before the panel that uses it, so it is destroyed after the panel.
    ApiClient api(fx_.server().base_url(), token);
    CacsPanel other(api);
    other.show();
    other.set_context(std::nullopt, {});
    find_named<QComboBox>(other, "range_box")->setCurrentText(QStringLiteral("+1M"));
    find_named<QCheckBox>(other, "watchlist_box")->setChecked(true);
    // Waits for the exact text instead of a settled label, since an answer from before the box was
    // ticked could settle it too early.
    QTRY_COMPARE_WITH_TIMEOUT(other.status_label()->text(), QStringLiteral("no actions in range"), 15000);
    QCOMPARE(find_named<BoardModel>(other, "board_model")->rowCount(), 0);
}

void TestCalendarPanels::cdr_filters_locally()
{
    // The argument only picks what is shown. The answer covers all markets, as the switch to "all"
    // below proves.
    auto p = open<CdrPanel>({QStringLiteral("OL")});
    BoardModel* hours_model = find_named<BoardModel>(*p, "hours_model");
    BoardModel* holiday_model = find_named<BoardModel>(*p, "holiday_model");
    QComboBox* market_box = find_named<QComboBox>(*p, "market_box");
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    QCOMPARE(hours_model->rowCount(), 1);
    QCOMPARE(cell(hours_model, 0, 0), QStringLiteral("OL"));
    QCOMPARE(cell(hours_model, 0, 2), QStringLiteral("Europe/Oslo"));
    QCOMPARE(cell(hours_model, 0, 3), QStringLiteral("09:00–16:20"));
    // Either state is accepted; the colour check that follows takes the state from the cell and so
    // holds in both cases.
    QVERIFY(QStringList({"● open", "closed"}).contains(cell(hours_model, 0, 4)));
    const QVariant colour = hours_model->index(0, 4).data(Qt::ForegroundRole);
    QCOMPARE(colour_of(colour), QColor(cell(hours_model, 0, 4) == QLatin1String("closed") ? DOWN_RED : UP_GREEN));
    const int ol_holidays = holiday_model->rowCount();
    QVERIFY(ol_holidays > 0);  // a year ahead holds Norway's holidays
    for (int r = 0; r < ol_holidays; ++r) QCOMPARE(cell(holiday_model, r, 1), QStringLiteral("OL"));
    QCOMPARE(p->status_label()->text().endsWith(QStringLiteral("%1 upcoming holidays").arg(ol_holidays)), true);

    // "all" shows every market from the answer already held: no request.
    market_box->setCurrentText(QStringLiteral("all"));
    // A plain check without a wait: had the change sent a request, the label would not be settled
    // yet.
    QVERIFY(load_settled(p->status_label()));
    QVERIFY(hours_model->rowCount() > 5);
    QVERIFY(holiday_model->rowCount() > ol_holidays);
    QStringList dates;
    for (int r = 0; r < holiday_model->rowCount(); ++r) dates << cell(holiday_model, r, 0);
    QStringList sorted = dates;
    // Sorts a copy and compares. This covers the dates only; the order of markets within a date is
    // pinned by the hand-made calendars above.
    std::stable_sort(sorted.begin(), sorted.end());
    QCOMPARE(dates, sorted);
    QCOMPARE(p->status_label()->text().startsWith(QStringLiteral("%1 markets · ").arg(hours_model->rowCount())), true);

    // A market the answer does not list stays chosen, with empty tables, across a reload.
    market_box->addItem(QStringLiteral("ZZ"));
    // Added by hand because the panel offers no such market; setCurrentText on a list without the
    // entry would change nothing.
    market_box->setCurrentText(QStringLiteral("ZZ"));
    p->reload();
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    QCOMPARE(market_box->currentText(), QStringLiteral("ZZ"));
    QCOMPARE(hours_model->rowCount(), 0);
    // All three counts follow the filtered tables, not the full answer.
    QCOMPARE(p->status_label()->text(), QStringLiteral("0 markets · 0 open · 0 upcoming holidays"));
}

void TestCalendarPanels::ecdr_window_and_local_deal_filter()
{
    auto p = open<EcdrPanel>({});
    BoardModel* board_model = find_named<BoardModel>(*p, "board_model");
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    QCOMPARE(find_named<QComboBox>(*p, "range_box")->currentText(), QStringLiteral("-1W..+3W"));
    QCOMPARE(param(p->last_params(), QStringLiteral("from")), day(-7));
    // The range "-1W..+3W" counts from today: 7 days back and 21 ahead, 28 October to 25 November
    // when today is 4 November.
    QCOMPARE(param(p->last_params(), QStringLiteral("to")), day(21));
    // A few deals a week on the world's exchanges: four weeks always hold some.
    const int all = board_model->rowCount();
    QVERIFY2(all > 0, qPrintable(p->status_label()->text()));
    int priced = 0;
    for (int r = 0; r < all; ++r) {
        const QString deal = cell(board_model, r, 7);
        QVERIFY(QStringList({"Filed", "Expected", "Amended", "Priced"}).contains(deal));
        if (deal == QLatin1String("Priced")) ++priced;
        const QString date = cell(board_model, r, 0);
        // A deal without a start date shows its filing date behind a prefix. That date need not
        // lie in the window, so only unprefixed dates are checked against it.
        QVERIFY(date.startsWith(QLatin1String("filed ")) || (date >= day(-7) && date <= day(21)));
        QVERIFY(board_model->command_at(r).isEmpty());  // informational rows: no drill-down
    }
    QCOMPARE(p->status_label()->text(), QStringLiteral("%1 IPOs · %2 priced").arg(all).arg(priced));

    // The deal filter asks nothing.
    find_named<QComboBox>(*p, "deal_box")->setCurrentText(QStringLiteral("Priced"));
    // Settled at once, because the filter works on the rows already held.
    QVERIFY(load_settled(p->status_label()));
    QCOMPARE(board_model->rowCount(), priced);
    // One arg() call fills both %1 places, as the filtered rows are all priced: with 5 of them the
    // text is "5 IPOs · 5 priced".
    QCOMPARE(p->status_label()->text(),
             priced ? QStringLiteral("%1 IPOs · %1 priced").arg(priced) : QStringLiteral("no IPOs in range"));
    find_named<QComboBox>(*p, "deal_box")->setCurrentText(QStringLiteral("all"));
    QCOMPARE(board_model->rowCount(), all);
    find_named<QComboBox>(*p, "range_box")->setCurrentText(QStringLiteral("today"));
    // The contrast to the deal filter: the range is part of the request, so the label must be
    // unsettled right after the change.
    QVERIFY(!load_settled(p->status_label()));  // asked again
    QCOMPARE(param(p->last_params(), QStringLiteral("to")), day(0));
}

// Crosses four functions with four faults into 16 rows. The status column is a fragment of the
// label's text, matched with contains().
void TestCalendarPanels::server_faults_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    for (const char* f : {"EVTS", "CACS", "CDR", "ECDR"}) {
        QTest::addRow("%s 500", f) << f << "500" << "500: injected fault";
        QTest::addRow("%s stall", f) << f << "stall" << "network: timeout";
        QTest::addRow("%s truncated", f) << f << "truncate" << "network: invalid JSON";
        QTest::addRow("%s wrong types", f) << f << "wrong_types" << "malformed";
    }
}

// Three steps on one panel: a normal load for the baseline, a reload under the fault, and a reload
// after it is cleared. The row count must be the same after all three.
void TestCalendarPanels::server_faults()
{
    QFETCH(QString, function);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    ApiClient api(fx_.server().base_url(), fx_.token());
    // The stall rows end only when the client gives up, so its timeouts have to be well below the
    // 15-second waits. A client of its own keeps the fixture's timeouts as they are.
    api.set_timeouts_for_testing(3.0, 2.0);
    std::unique_ptr<Panel> panel;
    // The status label and the model are reached through these two functions because the panel
    // types differ. They capture raw pointers that the unique_ptr owns, so they must not be called
    // once it is reset.
    std::function<int()> rows;
    std::function<bool()> settled;
    QString path;
    if (function == QLatin1String("ECDR")) {
        auto* p = new EcdrPanel(api);
        rows = [p] { return find_named<BoardModel>(*p, "board_model")->rowCount(); };
        settled = [p] { return load_settled(p->status_label()); };
        panel.reset(p);
        path = QStringLiteral("/v1/events/ipos");
    } else if (function == QLatin1String("CDR")) {
        auto* p = new CdrPanel(api);
        rows = [p] { return find_named<BoardModel>(*p, "hours_model")->rowCount(); };
        settled = [p] { return load_settled(p->status_label()); };
        panel.reset(p);
        path = QStringLiteral("/v1/markets/calendar");
    } else {
        // EvtsPanel* and CacsPanel* do not convert to each other, so one side is cast to the base
        // and the other follows it.
        EventCalendarPanel* p = function == QLatin1String("EVTS") ? static_cast<EventCalendarPanel*>(new EvtsPanel(api))
                                                                  : new CacsPanel(api);
        find_named<QComboBox>(*p, "range_box")->setCurrentText(QStringLiteral("+1M"));
        rows = [p] { return find_named<BoardModel>(*p, "board_model")->rowCount(); };
        settled = [p] { return load_settled(p->status_label()); };
        panel.reset(p);
        // The fault is set by path, so this must be the endpoint the chosen panel reads; otherwise
        // the reload would succeed and the wait below would run out.
        path = function == QLatin1String("EVTS") ? QStringLiteral("/v1/events/earnings") : QStringLiteral("/v1/events/actions");
    }
    panel->resize(1200, 700);
    panel->show();
    panel->set_context(std::nullopt, {});
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 15000);
    QVERIFY(!PanelFixture::error_coloured(panel->status_label()));
    const int before = rows();

    QVERIFY(fx_.fault(path, kind));
    panel->reload();
    // Both conditions are needed: the label may still be settled from the first load, and only the
    // text shows that the faulty answer has arrived.
    QTRY_VERIFY2_WITH_TIMEOUT(settled() && panel->status_label()->text().contains(status),
                              qPrintable(panel->status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(panel->status_label()));
    QCOMPARE(rows(), before);  // the table keeps what it showed
    QVERIFY(fx_.clear_faults());
    panel->reload();
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 15000);
    // An error must not stick: one good reload clears the colour and brings the same rows.
    QVERIFY2(!PanelFixture::error_coloured(panel->status_label()), qPrintable(panel->status_label()->text()));
    QCOMPARE(rows(), before);
}

// Builds the QApplication that the widgets need. The .moc include after it is required because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCalendarPanels)
#include "test_calendar_panels.moc"
