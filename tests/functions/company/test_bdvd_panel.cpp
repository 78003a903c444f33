// BDVD on answers given to it and on typed fields: the prefills (trailing DPS, growth
// fallback, cadence and the assumed payment count), the schedule of the worked example, the
// field reading rules, the horizon cap, and what a reload keeps. BDVD against the stand-in
// is covered by test_calculator_faults.cpp and the started terminal.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/security_summary.h"
#include "functions/company/bdvd_panel.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/field_grid.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// Parsed on the first call and shared from then on, so the panels opened here get the same USD
// listing without asking a server for it.
const SecuritySummary& stock()
{
    static const SecuritySummary s(Json::parse(
        R"({"id":2001,"ticker":"AAPL","exchange":"US","symbol":"AAPL","name":"Apple Inc.","currency":"USD","type":"common_stock"})"));
    return s;
}

// Dates are counted from app_clock::today(), the clock the tests share with the application code,
// so a row meant to fall inside the trailing year still does on whatever day the suite runs:
// day(-30) is thirty days ago.
QString day(int days_from_today) { return app_clock::today().addDays(days_from_today).toString(Qt::ISODate); }

// Builds the answer body that prefill_dividends() takes, with rows in the order given. The amount
// is a Json value rather than a double so that a test can pass a number, a numeric string or null
// for it.
Json history(const QList<std::pair<QString, Json>>& rows)
{
    Json list = Json::array();
    for (const auto& [ex, adj] : rows) {
        Json r = Json::object();
        r["ex_date"] = ex.toStdString();
        r["amount_adj"] = adj;
        list.push_back(r);
    }
    Json a = Json::object();
    a["dividends"] = list;
    a["currency"] = "USD";
    return a;
}

// Goes through real key events, so the field sees an edit and its end as it would from a user.
// Selecting all and pressing Backspace removes the old text even when the new text is empty, and
// Return commits the edit. Tests that fill several fields with set_text() type the last one this
// way, so that the projection is computed from all of them.
void type_into(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// An error can be marked by the label's tone property or by the colour in its style sheet; either
// one counts, so the tests do not depend on which of the two the panel uses.
bool shows_error(const QLabel* label)
{
    return label->property("tone").toString() == QLatin1String("down") || label->styleSheet().contains(DOWN_RED);
}

// Reads the display text of one row across all columns, so a test compares what the table shows,
// rounding included, and not the numbers behind it.
QStringList row(const BdvdModel& m, int r)
{
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c) out << m.index(r, c).data().toString();
    return out;
}

}  // namespace

class TestBdvdPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void worked_example();
    void prefills_from_a_quarterly_history();
    void two_paid_dividends_assume_one_payment();
    void irregular_cadence_and_the_assumed_piece();
    void fields_data();
    void fields();
    void horizon_cap_is_said();
    void reload_keeps_a_typed_price();
    void failures_stay_on_the_status_line();
    void closing_while_a_field_is_edited();

private:
    std::unique_ptr<BdvdPanel> opened();
    std::unique_ptr<ApiClient> api_;
    // Declared after api_, which it is constructed on, so that it is destroyed before it.
    std::unique_ptr<LoadAnswers> answers_;
};

void TestBdvdPanel::initTestCase()
{
    init_theme();
    // No server is meant to answer on this port. Most tests detach the panel and hand it answers
    // themselves; failures_stay_on_the_status_line() leaves it attached and relies on the
    // connection failing.
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
    answers_ = std::make_unique<LoadAnswers>(*api_);
}

// set_context() begins the prefills and detach() follows before the event loop has run, which
// leaves the panel still saying that it is loading. From there a test decides which answers
// arrive, and in what order, by calling prefill_dividends() and prefill_price() directly.
std::unique_ptr<BdvdPanel> TestBdvdPanel::opened()
{
    auto p = std::make_unique<BdvdPanel>(*api_);
    p->set_context(stock());
    p->detach();
    return p;
}

void TestBdvdPanel::worked_example()
{
    auto p = opened();
    QCOMPARE(find_named<QLabel>(p.get(), "panelTitle")->text(), QStringLiteral("AAPL BDVD — Dividend Projection"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("loading prefills…"));
    FieldGrid& f = *find_named<FieldGrid>(p.get(), "fields");
    // The horizon has a default of five years before anything is prefilled or typed; tests that
    // never set it expect five rows.
    QCOMPARE(f.text(BdvdPanel::YEARS), QStringLiteral("5"));
    type_into(f.field(BdvdPanel::DPS), QStringLiteral("2"));
    QVERIFY(shows_error(p->status_label()));  // the growth is still empty
    QCOMPARE(p->status_label()->text(), QStringLiteral("enter DPS, growth, horizon, payments/yr"));
    type_into(f.field(BdvdPanel::GROWTH), QStringLiteral("10"));
    type_into(f.field(BdvdPanel::YEARS), QStringLiteral("2"));
    type_into(f.field(BdvdPanel::PAYMENTS), QStringLiteral("4"));
    type_into(f.field(BdvdPanel::PRICE), QStringLiteral("50"));
    const BdvdModel& m = *find_named<BdvdModel>(p.get(), "model");
    QCOMPARE(m.rowCount(), 2);
    // Year one: 2 × 1.10 = 2.20, split over 4 payments is 0.55, over a price of 50 is 4.4%, and
    // 100 shares collect 220. Year two: 2.20 × 1.10 = 2.42, with a yield of 4.84% shown as 4.8%;
    // the last column adds up the years, (2.20 + 2.42) × 100 = 462.
    QCOMPARE(row(m, 0), (QStringList{"+1y", "2.20", "0.5500", "4.4%", "220.00"}));
    QCOMPARE(row(m, 1), (QStringList{"+2y", "2.42", "0.6050", "4.8%", "462.00"}));
    // The status line names the base DPS that was entered, not the first projected one.
    QCOMPARE(p->status_label()->text(), QStringLiteral("DPS 2.00 × +10.0%/yr over 2y"));
    QVERIFY(!shows_error(p->status_label()));
    QCOMPARE(m.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Cum. / 100 sh"));
    // "+1y" would open as a formula: it is written as text.
    QVERIFY(p->export_content()->startsWith(QStringLiteral("Year,DPS,Per payment,Impl. yield,Cum. / 100 sh\r\n'+1y,")));
}

void TestBdvdPanel::prefills_from_a_quarterly_history()
{
    auto p = opened();
    // Four years of quarterly payments, 91 days apart, the newest ten days ago: four of them
    // lie within the trailing twelve months.
    QList<std::pair<QString, Json>> rows;
    // The rows lie 10, 101, 192, 283 and then 374 days back, so exactly four count towards the
    // trailing DPS: 4 × 0.625 = 2.5. The row with k == 2 carries its amount as a string and is one
    // of those four; if strings were skipped, the sum would be 1.875.
    for (int k = 0; k < 16; ++k) rows.push_back({day(-10 - 91 * k), k == 2 ? Json("0.625") : Json(0.625)});
    p->prefill_dividends(history(rows));
    const FieldGrid& f = *find_named<FieldGrid>(p.get(), "fields");
    QCOMPARE(f.text(BdvdPanel::DPS), QStringLiteral("2.5"));
    QCOMPARE(f.text(BdvdPanel::PAYMENTS), QStringLiteral("4"));
    QCOMPARE(p->cadence(), std::optional<QString>(QStringLiteral("quarterly")));
    QVERIFY(!p->payments_assumed());
    QVERIFY(!f.text(BdvdPanel::GROWTH).isEmpty());
    // The prefill alone produces the projection, over the default five years, without a key being
    // pressed.
    QCOMPARE(find_named<BdvdModel>(p.get(), "model")->rowCount(), 5);
    // No price yet: the yields wait for one.
    QCOMPARE(find_named<BdvdModel>(p.get(), "model")->index(0, 3).data().toString(), QStringLiteral("\u2014"));
    // Two bars show that the last close is taken and not the first. It arrives as a string and is
    // shortened for the field to 100.123.
    p->prefill_price(Json::parse(R"({"bars":[{"close":90},{"close":"100.123456"}],"currency":"USD"})"));
    QCOMPARE(f.text(BdvdPanel::PRICE), QStringLiteral("100.123"));
    // The growth is left out of the comparison; what is checked is the order of the pieces, with
    // the currency first, then the cadence, then the projection.
    QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("USD · cadence quarterly · DPS 2.50 × ")),
             qPrintable(p->status_label()->text()));
    QVERIFY(find_named<BdvdModel>(p.get(), "model")->index(0, 3).data().toString().endsWith(QLatin1Char('%')));
}

void TestBdvdPanel::two_paid_dividends_assume_one_payment()
{
    auto p = opened();
    const int y = app_clock::today().year();
    // Both payments fall in calendar years that are over, and 1 June two years back is at least
    // nineteen months ago even on 1 January, so the trailing window stays empty on any run date.
    // The growth comes from 1.1 / 1.0 − 1 = 10%.
    p->prefill_dividends(history({{QStringLiteral("%1-06-01").arg(y - 3), 1.0},
                                    {QStringLiteral("%1-06-01").arg(y - 2), 1.1}}));
    // Two paid dividends are enough for a growth (the 1-year one), not for a cadence.
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text(BdvdPanel::GROWTH), QStringLiteral("10.0"));
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text(BdvdPanel::PAYMENTS), QStringLiteral("1"));
    QVERIFY(p->payments_assumed());
    QVERIFY(find_named<FieldGrid>(p.get(), "fields")->text(BdvdPanel::DPS).isEmpty());  // nothing paid in the window
    type_into(find_named<FieldGrid>(p.get(), "fields")->field(BdvdPanel::DPS), QStringLiteral("1.1"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("payments/yr 1 (assumed) · DPS 1.10 × +10.0%/yr over 5y"));

    auto q = opened();
    // The null amount does not count as a paid dividend, which leaves one. That is too few for any
    // prefill, so the DPS stays empty although a payment of 1.0 lies within the last year; only
    // the assumed payment count is still filled in.
    q->prefill_dividends(history({{day(-30), 1.0}, {day(-400), nullptr}}));
    QCOMPARE(q->status_label()->text(), QStringLiteral("insufficient dividend history — projection is fully manual"));
    QCOMPARE(find_named<FieldGrid>(q.get(), "fields")->text(BdvdPanel::PAYMENTS), QStringLiteral("1"));
    QVERIFY(find_named<FieldGrid>(q.get(), "fields")->text(BdvdPanel::DPS).isEmpty());
}

void TestBdvdPanel::irregular_cadence_and_the_assumed_piece()
{
    auto p = opened();
    // The gaps are 20, 380 and 200 days, which fit no regular rhythm. The two newest payments lie
    // within the trailing year and give the DPS of 2.00.
    p->prefill_dividends(history({{day(-700), 1.0}, {day(-680), 1.0}, {day(-300), 1.0}, {day(-100), 1.0}}));
    QCOMPARE(p->cadence(), std::optional<QString>(QStringLiteral("irregular")));
    // Typing the growth replaces the one derived from the history, so the status text below can be
    // compared in full.
    type_into(find_named<FieldGrid>(p.get(), "fields")->field(BdvdPanel::GROWTH), QStringLiteral("3"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("cadence irregular · payments/yr 1 (assumed) · DPS 2.00 × +3.0%/yr over 5y"));
    type_into(find_named<FieldGrid>(p.get(), "fields")->field(BdvdPanel::PAYMENTS), QStringLiteral("2"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("cadence irregular · DPS 2.00 × +3.0%/yr over 5y"));
    // The assumed mark follows the value and not whether the field was touched: 2 removes it, and
    // typing the assumed 1 again, even with blanks around it, brings it back.
    type_into(find_named<FieldGrid>(p.get(), "fields")->field(BdvdPanel::PAYMENTS), QStringLiteral(" 1 "));
    QVERIFY(p->status_label()->text().contains(QStringLiteral("payments/yr 1 (assumed)")));
}

// Each row gives the five field texts, the number of projected years and one text to compare. The
// price is empty or zero throughout, because fields() expects a dash for the yield in each row
// that projects anything.
void TestBdvdPanel::fields_data()
{
    QTest::addColumn<QString>("dps");
    QTest::addColumn<QString>("growth");
    QTest::addColumn<QString>("years");
    QTest::addColumn<QString>("payments");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("first");  // the first row's DPS, or the status with no rows
    // The horizon is cut down to whole years, not rounded, so 5.9 gives five rows and not six.
    QTest::newRow("5.9 years are five") << "1" << "0" << "5.9" << "1" << "" << 5 << "1.00";
    QTest::newRow("zero horizon") << "1" << "0" << "0" << "1" << "" << 0 << "enter DPS, growth, horizon, payments/yr";
    QTest::newRow("negative horizon") << "1" << "0" << "-3" << "1" << "" << 0 << "enter DPS, growth, horizon, payments/yr";
    QTest::newRow("empty horizon") << "1" << "0" << "" << "1" << "" << 0 << "enter DPS, growth, horizon, payments/yr";
    // A negative growth is valid input: 2 × (1 − 0.50) = 1.00 in the first year. A negative DPS,
    // two rows further on in this table, is refused.
    QTest::newRow("negative growth shrinks") << "2" << "-50" << "2" << "1" << "" << 2 << "1.00";
    QTest::newRow("negative DPS") << "-1" << "5" << "3" << "1" << "" << 0 << "enter DPS, growth, horizon, payments/yr";
    QTest::newRow("comma groups thousands") << "2,500" << "0" << "1" << "1" << "" << 1 << "2,500.00";
    // A refused field counts as missing, so the status gives the reason with the field's name
    // first and then the general request for input. Reading 2,5 as 25 would quietly project ten
    // times the intended amount.
    QTest::newRow("decimal comma refused")
        << "2,5" << "0" << "1" << "1" << "" << 0
        << "base DPS: “2,5” — a comma only groups thousands (1,000,000) — write decimals with a point · enter DPS, "
           "growth, horizon, payments/yr";
    QTest::newRow("bad grouping refused")
        << "1" << "0" << "1" << "1,00" << "" << 0
        << "payments/yr: “1,00” — a comma only groups thousands (1,000,000) — write decimals with a point · enter DPS, "
           "growth, horizon, payments/yr";
    QTest::newRow("blanks removed") << "1 000" << "0" << "1" << "1" << "" << 1 << "1,000.00";
    QTest::newRow("inf horizon") << "1" << "0" << "inf" << "1" << "" << 0 << "enter DPS, growth, horizon, payments/yr";
    // The text is a well-formed number but overflows a double; like inf and nan it is treated as
    // no value instead of spreading through the schedule.
    QTest::newRow("1e999 DPS") << "1e999" << "0" << "1" << "1" << "" << 0 << "enter DPS, growth, horizon, payments/yr";
    QTest::newRow("nan growth") << "1" << "nan" << "1" << "1" << "" << 0 << "enter DPS, growth, horizon, payments/yr";
    // An oversized payment count is no error, and the annual DPS does not depend on it;
    // horizon_cap_is_said() covers the limit put on it.
    QTest::newRow("huge payments") << "365" << "0" << "1" << "1e12" << "" << 1 << "365.00";
    QTest::newRow("zero price") << "1" << "0" << "1" << "1" << "0" << 1 << "1.00";
}

void TestBdvdPanel::fields()
{
    QFETCH(QString, dps);
    QFETCH(QString, growth);
    QFETCH(QString, years);
    QFETCH(QString, payments);
    QFETCH(QString, price);
    QFETCH(int, rows);
    QFETCH(QString, first);
    auto p = opened();
    FieldGrid& f = *find_named<FieldGrid>(p.get(), "fields");
    f.set_text(BdvdPanel::DPS, dps);
    f.set_text(BdvdPanel::GROWTH, growth);
    f.set_text(BdvdPanel::YEARS, years);
    f.set_text(BdvdPanel::PAYMENTS, payments);
    // The price is typed last, even where it is empty, so that the closing Return makes the panel
    // read all five fields.
    type_into(f.field(BdvdPanel::PRICE), price);
    QCOMPARE(find_named<BdvdModel>(p.get(), "model")->rowCount(), rows);
    if (rows == 0) {
        // Without rows the status text must match in full, so a reason for refusing one field
        // cannot go missing or turn up where none is due.
        QCOMPARE(p->status_label()->text(), first);
        QVERIFY(shows_error(p->status_label()));
        return;
    }
    QCOMPARE(find_named<BdvdModel>(p.get(), "model")->index(0, 1).data().toString(), first);
    QCOMPARE(find_named<BdvdModel>(p.get(), "model")->index(0, 3).data().toString(), QStringLiteral("\u2014"));  // no usable price
    QCOMPARE(f.text(BdvdPanel::YEARS), years);  // the field keeps what was typed
}

void TestBdvdPanel::horizon_cap_is_said()
{
    auto p = opened();
    FieldGrid& f = *find_named<FieldGrid>(p.get(), "fields");
    f.set_text(BdvdPanel::DPS, QStringLiteral("1"));
    f.set_text(BdvdPanel::GROWTH, QStringLiteral("1"));
    f.set_text(BdvdPanel::PAYMENTS, QStringLiteral("1"));
    // The text is a valid number far beyond the limit, so the horizon is cut to the maximum and
    // the projection still runs; refusing it would leave no rows.
    type_into(f.field(BdvdPanel::YEARS), QStringLiteral("1e9"));
    QCOMPARE(find_named<BdvdModel>(p.get(), "model")->rowCount(), BdvdPanel::MAX_HORIZON_YEARS);
    QCOMPARE(p->status_label()->text(), QStringLiteral("DPS 1.00 × +1.0%/yr over 100y · horizon capped at 100 years"));
    // The limit itself is allowed: exactly 100 years gives the same projection with no word about
    // a cap.
    type_into(f.field(BdvdPanel::YEARS), QStringLiteral("100"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("DPS 1.00 × +1.0%/yr over 100y"));
    type_into(f.field(BdvdPanel::PAYMENTS), QStringLiteral("99999999999"));
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("payments/yr capped at 365")));
}

void TestBdvdPanel::reload_keeps_a_typed_price()
{
    auto p = opened();
    FieldGrid& f = *find_named<FieldGrid>(p.get(), "fields");
    type_into(f.field(BdvdPanel::PRICE), QStringLiteral("77"));
    type_into(f.field(BdvdPanel::DPS), QStringLiteral("9"));
    p->reload();
    // reload() asks for the prefills again, so the panel is detached once more before the test
    // hands in its own answers.
    p->detach();
    QCOMPARE(f.text(BdvdPanel::PRICE), QStringLiteral("77"));
    // A new answer fills only an empty price, but replaces a typed DPS with the stored one.
    p->prefill_price(Json::parse(R"({"bars":[{"close":120}],"currency":"USD"})"));
    QCOMPARE(f.text(BdvdPanel::PRICE), QStringLiteral("77"));
    // The currency is taken from the answer even though its close of 120 is not used.
    QCOMPARE(p->price_currency(), QStringLiteral("USD"));
    p->prefill_dividends(history({{day(-200), 1.0}, {day(-20), 1.0}}));
    // Both payments lie within the trailing year, so 1.0 + 1.0 replaces the typed 9.
    QCOMPARE(f.text(BdvdPanel::DPS), QStringLiteral("2"));
}

void TestBdvdPanel::failures_stay_on_the_status_line()
{
    // Against a closed port both prefills fail: the dividend failure stays on the status
    // line, in the error colour, through the recompute of the price failure and later edits.
    BdvdPanel p(*api_);
    p.set_context(stock());
    // Waits until both requests have come back, since checking after the first alone would miss
    // whether the second one overwrites the dividend message.
    QTRY_COMPARE_WITH_TIMEOUT(answers_->of(p), 2, 10000);
    QVERIFY2(p.status_label()->text().startsWith(QStringLiteral("dividend prefill unavailable (network: ")),
             qPrintable(p.status_label()->text()));
    QVERIFY(p.status_label()->text().endsWith(QStringLiteral(") — enter manually")));
    QVERIFY(shows_error(p.status_label()));
    FieldGrid& f = *find_named<FieldGrid>(&p, "fields");
    f.set_text(BdvdPanel::DPS, QStringLiteral("1"));
    f.set_text(BdvdPanel::PAYMENTS, QStringLiteral("2"));
    type_into(f.field(BdvdPanel::GROWTH), QStringLiteral("2"));
    // The failed prefills do not block manual work: three typed values and the default horizon are
    // enough for five rows.
    QCOMPARE(find_named<BdvdModel>(&p, "model")->rowCount(), 5);
    QVERIFY(p.status_label()->text().startsWith(QStringLiteral("dividend prefill unavailable")));
    // The projection is added after the failure text instead of replacing it.
    QVERIFY(p.status_label()->text().endsWith(QStringLiteral("DPS 1.00 × +2.0%/yr over 5y")));
}

void TestBdvdPanel::closing_while_a_field_is_edited()
{
    // The focused field finishes its edit as the window goes away: nothing may reach the
    // panel being destroyed.
    auto p = opened();
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    p->activateWindow();
    QLineEdit* field = find_named<FieldGrid>(p.get(), "fields")->field(BdvdPanel::GROWTH);
    field->setFocus();
    // Real keyboard focus is needed, because only a focused field has an edit to finish while the
    // window is taken down.
    QTRY_VERIFY(field->hasFocus());
    // No Return follows, so the edit is still open when the panel is destroyed.
    QTest::keyClicks(field, QStringLiteral("7"));
    // There is nothing left to compare: the test passes if destruction ends without a crash. The
    // field belongs to the panel, so its pointer must not be used after this.
    p.reset();
}

QTEST_MAIN(TestBdvdPanel)
#include "test_bdvd_panel.moc"
