// DES on answers given to it: the stock card's blocks, colours and reporting rows in either
// arrival order, the ribbon from the bars, the index and commodity cards and the export.
// DES against the stand-in is tested in test_company_commands.cpp.
#include <QtTest>

#include <QApplication>
#include <QLabel>

#include <nlohmann/json.hpp>

#include <optional>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/des_panel.h"
#include "support/client/find_named.h"
#include "support/client/shown_pairs.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/look.h"
#include "widgets/blocks.h"
#include "widgets/elided_label.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;

namespace {

using Json = nlohmann::ordered_json;
using Card = DesPanel::Card;

// One block of the card as the user reads it: its box and its key-value lines.
struct Block {
    // Borrowed from the panel under test, as are the labels in rows, so a Block must not be used
    // after its DesPanel is gone.
    SectionBox* box = nullptr;
    KvPairs rows;
};

// The blocks in grid order: the five metric blocks, facts (or contract), officers, reporting.
const char* const BLOCK_NAMES[] = {"valuation_box", "income_box", "margins_box", "balance_box",
                                   "consensus_box", "facts_box",  "officers_box", "reporting_box"};

// The pairs hold pointers to labels, not copies of their text, so a Block taken once shows later
// changes to those same labels.
Block block(const DesPanel& des, const char* name)
{
    auto* box = find_named<SectionBox>(des, name);
    return {box, shown_pairs(box)};
}
// The index goes straight into BLOCK_NAMES without a check, so it must be 0 to 7. The loops over 0
// to 4 rely on the five metric blocks standing first in that array.
Block block(const DesPanel& des, int i) { return block(des, BLOCK_NAMES[i]); }
Block facts_block(const DesPanel& des) { return block(des, "facts_box"); }
Block officers_block(const DesPanel& des) { return block(des, "officers_box"); }
Block reporting_block(const DesPanel& des) { return block(des, "reporting_box"); }

QLabel* title_label(const DesPanel& des) { return find_named<QLabel>(des, "panelTitle"); }
ElidedLabel* subheader(const DesPanel& des) { return find_named<ElidedLabel>(des, "subheader_label"); }
QLabel* description(const DesPanel& des) { return find_named<QLabel>(des, "description_label"); }
StatRibbon* ribbon(const DesPanel& des) { return find_named<StatRibbon>(des, "statRibbon"); }

// The card the panel shows, as the user tells it: an index says so in its subheader and has no
// facts block, a commodity's facts are its contract, a stock's are the company's.
Card card(const DesPanel& des)
{
    // The tests never show the panel, so isVisible() would be false for each widget in it.
    // isHidden() still tells a block that was explicitly hidden from one that would appear.
    const Block facts = facts_block(des);
    // The index test must come before the general hidden-facts test, because an index also hides
    // its facts block and would otherwise be taken for Card::None.
    if (subheader(des)->text().startsWith(QLatin1String("Index")) && facts.box->isHidden()) return Card::Index;
    if (facts.box->isHidden()) return Card::None;
    if (facts.box->title_text() == QLatin1String("CONTRACT")) return Card::Commodity;
    if (facts.box->title_text() == QLatin1String("COMPANY FACTS")) return Card::Stock;
    // A facts block with an unknown caption counts as no card, so a renamed caption fails the card
    // comparisons instead of passing as a stock.
    return Card::None;
}

SecuritySummary summary(const char* json) { return SecuritySummary(Json::parse(json)); }

// Built on the first call and shared by the tests from then on. Its currency is NOK while METRICS
// reports in USD, which lets the tests tell the trading currency from the reporting one.
const SecuritySummary& stock()
{
    static const SecuritySummary s = summary(
        R"({"id":1001,"ticker":"EQNR","exchange":"OL","symbol":"EQNR.OL","name":"Equinor ASA","currency":"NOK","type":"common_stock"})");
    return s;
}

// The shown (key, value) lines of a block.
QList<QPair<QString, QString>> lines(const Block& b)
{
    QList<QPair<QString, QString>> out;
    // Only the key label decides whether a line counts: it must be neither hidden nor empty. The
    // size checks below therefore count lines the user can see, not label pairs the block holds.
    for (const KvPair& p : b.rows)
        if (!p.first->isHidden() && !p.first->text().isEmpty()) out.push_back({p.first->text(), p.second->text()});
    return out;
}

QString value_of(const Block& b, const QString& key)
{
    for (const auto& [k, v] : lines(b))
        if (k == key) return v;
    return QStringLiteral("<none>");
}

// Reads the colour from the property on the value label, not from a style sheet. Unlike value_of
// it also looks at hidden lines, and it returns an empty string when no key matches.
QString colour_of(const Block& b, const QString& key)
{
    for (const KvPair& p : b.rows)
        if (p.first->text() == key) return p.second->property(KV_COLOUR_PROPERTY).toString();
    return {};
}

}  // namespace

class TestDesPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void metrics_before_the_profile();
    // QtTest pairs this with metric_colours by the _data suffix and runs that test once for each
    // row added here.
    void metric_colours_data();
    void metric_colours();
    void profile_blocks_and_restatements();
    void ribbon_from_the_bars();
    void index_card_reads_nothing();
    void commodity_card();
    void export_lines();

private:
    // Panels take this client by reference. They are locals of the test methods, so they are
    // destroyed before it.
    std::unique_ptr<ApiClient> api_;
};

// Answers, after the class: moc reads no further than it must, and multi-line raw
// strings ahead of a class confuse it.
namespace {

// The top-level sector is empty while the inner one is "Energy", which exercises the fallback. The
// two industries differ, which shows that the top level wins when it is filled. Three of the eight
// officers are empty objects, and the last two lie beyond the six that are shown.
const char* PROFILE = R"({"profile":{"description":"An energy company.","sector":"Energy","industry":"Oil",
    "officers":[{"title":"CEO","name":"Kari Vik"},{"title":"CFO"},{"name":"No Title"},{},{},{},{"title":"7th"},{"title":"8th"}],
    "country":"Norway","employees":23500,"ipo_date":"2001-06-18","fiscal_year_end":"December","web_url":"https://www.equinor.no",
    "address":"Forusbeen 50, 4035 Stavanger, Norway","lei":"OW6OFBNCKXC4US5C7523"},
  "currency":"NOK","sector":"","industry":"Integrated Oil & Gas","reporting_profile":"QUARTERLY","restatement_count":2,
  "has_fundamentals":true})";

// Numbers arrive both as JSON numbers and as strings, and one yield is "inf", so the panel has to
// read either form and cope with a value that is not finite.
const char* METRICS = R"({"metrics":{"market_cap":"8.5e11","net_debt":-5e9,"target_upside":0,"rating":"3.84",
    "roic_wacc_spread":-0.012,"beta":1.234,"analyst_count":28,"dividend_yield":"inf"},
  "price":280.5,"price_date":"2024-05-02","reporting_currency":"USD","ttm_end":"2024-03-31","tax_convention":"effective"})";

}  // namespace

void TestDesPanel::initTestCase()
{
    init_theme();
    // Nothing answers here: the requests a context sends fail once the event loop runs,
    // and the tests hand the panel its answers before that.
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
}

void TestDesPanel::metrics_before_the_profile()
{
    DesPanel des(*api_);
    des.set_context(stock());
    QCOMPARE(card(des), Card::Stock);
    QCOMPARE(title_label(des)->text(), QStringLiteral("EQNR.OL  Equinor ASA"));
    QCOMPARE(des.status_label()->text(), QStringLiteral("loading\u2026"));
    // The metric blocks stay hidden until on_metrics fills them, so the user does not see five
    // blocks of dashes while the request is out.
    for (int i = 0; i < 5; ++i) QVERIFY(block(des, i).box->isHidden());
    QVERIFY(officers_block(des).box->isHidden());
    QVERIFY(!des.export_content());  // every request still in flight

    des.on_metrics(Json::parse(METRICS));
    for (int i = 0; i < 5; ++i) QVERIFY(!block(des, i).box->isHidden());
    // Metrics alone do not end the loading state. It ends below when the profile arrives, although
    // no bars have been handed over by then.
    QCOMPARE(des.status_label()->text(), QStringLiteral("loading\u2026"));
    // The reference keeps the temporary Block alive to the end of the test. The checks after
    // on_profile read through the same labels, so they also require the panel to update its rows
    // in place.
    const Block& rep = reporting_block(des);
    // The trading currency comes from the security in the context and the reporting currency from
    // the metrics answer, so both are known before the profile is.
    QCOMPARE(value_of(rep, "Trading ccy"), QStringLiteral("NOK"));
    QCOMPARE(value_of(rep, "Reporting ccy"), QStringLiteral("USD"));
    QCOMPARE(value_of(rep, "Sector"), QStringLiteral("\u2014"));
    QCOMPARE(value_of(rep, "Valued at"), QStringLiteral("280.50 (2024-05-02)"));
    QCOMPARE(value_of(rep, "Tax convention"), QStringLiteral("effective"));

    des.on_profile(Json::parse(PROFILE));
    QCOMPARE(des.status_label()->text(), QString());
    QCOMPARE(value_of(rep, "Sector"), QStringLiteral("Energy"));  // the master record's, the top level being empty
    QCOMPARE(value_of(rep, "Industry"), QStringLiteral("Integrated Oil & Gas"));
    QCOMPARE(value_of(rep, "Profile"), QStringLiteral("QUARTERLY"));
    // The profile answer carries a currency of its own, NOK. It must not overwrite the reporting
    // currency that the metrics already set.
    QCOMPARE(value_of(rep, "Reporting ccy"), QStringLiteral("USD"));
}

void TestDesPanel::metric_colours_data()
{
    QTest::addColumn<QByteArray>("metrics");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");  // token name
    QTest::newRow("net cash green") << QByteArray(R"({"net_debt":-5e9})") << "Net debt" << "-5.00B" << "UP_GREEN";
    // Only a negative net debt is coloured. Zero is neither cash nor debt and stays plain, whereas
    // a zero upside in a later row counts as green.
    QTest::newRow("zero net debt plain") << QByteArray(R"({"net_debt":0})") << "Net debt" << "0.00" << "WHITE";
    QTest::newRow("missing net debt") << QByteArray(R"({})") << "Net debt" << "\u2014" << "WHITE";
    QTest::newRow("zero upside green") << QByteArray(R"({"target_upside":0})") << "Target upside" << "0.0%" << "UP_GREEN";
    // A null must not be read as 0, which would show as a green "0.0%" like the row before.
    QTest::newRow("missing upside plain") << QByteArray(R"({"target_upside":null})") << "Target upside" << "\u2014" << "WHITE";
    // The answer holds a fraction as a string: -0.012 times 100 gives -1.2%. The key is written
    // with the minus sign U+2212, the value with an ordinary hyphen.
    QTest::newRow("negative spread red") << QByteArray(R"({"roic_wacc_spread":"-0.012"})") << "ROIC \u2212 WACC" << "-1.2%" << "DOWN_RED";
    QTest::newRow("rating") << QByteArray(R"({"rating":"3.84"})") << "Analyst rating" << "3.8/5" << "WHITE";
    QTest::newRow("unreadable rating") << QByteArray(R"({"rating":"strong"})") << "Analyst rating" << "\u2014" << "WHITE";
    QTest::newRow("beta two decimals") << QByteArray(R"({"beta":1.234})") << "Beta" << "1.23" << "WHITE";
    // 1e999 is beyond the range of a double, so it cannot be read as a finite number and is shown
    // as missing.
    QTest::newRow("non-finite yield missing") << QByteArray(R"({"dividend_yield":"1e999"})") << "Div yield" << "\u2014" << "WHITE";
}

void TestDesPanel::metric_colours()
{
    QFETCH(QByteArray, metrics);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    DesPanel des(*api_);
    des.set_context(stock());
    // Each row supplies only the inner metrics object. It is wrapped here in the shape on_metrics
    // takes, with a fixed price and date.
    Json answer = Json::object();
    answer["metrics"] = Json::parse(metrics.toStdString());
    answer["price"] = 280.5;
    answer["price_date"] = "2024-05-02";
    des.on_metrics(answer);
    // The data rows do not say which block holds their key, so the five metric blocks are
    // searched. A metric can move to another of these blocks without a change to the data.
    std::optional<Block> shown;
    for (int i = 0; i < 5; ++i)
        if (value_of(block(des, i), key) != QLatin1String("<none>")) shown = block(des, i);
    // QVERIFY leaves the test method on failure, so the optional is not dereferenced below when no
    // block has the key.
    QVERIFY(shown);
    QCOMPARE(value_of(*shown, key), text);
    QCOMPARE(colour_of(*shown, key), PALETTE.value(colour));
}

void TestDesPanel::profile_blocks_and_restatements()
{
    DesPanel des(*api_);
    des.set_context(stock());
    des.on_profile(Json::parse(PROFILE));
    QCOMPARE(description(des)->text(), QStringLiteral("An energy company."));
    // Sector is the inner record's and industry the top level's, as PROFILE sets them up. The
    // restatement piece comes last and appears only when the count is above zero.
    QCOMPARE(subheader(des)->text(), QStringLiteral("NOK  \u00b7  Energy  \u00b7  Integrated Oil & Gas  \u00b7  "
                                                     "reporting: QUARTERLY  \u00b7  2 restatement(s) archived"));
    // Eight officers: the first six, a missing title or name as "—".
    const auto officers = lines(officers_block(des));
    QCOMPARE(officers.size(), 6);
    QCOMPARE(officers[0], (QPair<QString, QString>{"CEO", "Kari Vik"}));
    QCOMPARE(officers[1], (QPair<QString, QString>{"CFO", "\u2014"}));
    QCOMPARE(officers[2], (QPair<QString, QString>{"\u2014", "No Title"}));
    QVERIFY(!officers_block(des).box->isHidden());
    QCOMPARE(value_of(facts_block(des), "Employees"), QStringLiteral("23,500"));
    QCOMPARE(value_of(facts_block(des), "Web"), QStringLiteral("https://www.equinor.no"));
    // The count is part of the key itself, so this line has to be looked up by the number in the
    // answer.
    QCOMPARE(value_of(reporting_block(des), "2 restatements"), QStringLiteral("archived"));

    // No officers hide the block; no restatements add no piece and no row; an empty
    // description without fundamentals says so.
    des.on_profile(Json::parse(
        R"({"profile":{"description":"","officers":[]},"currency":"NOK","restatement_count":0,"has_fundamentals":false})"));
    // The second answer goes to the same panel, so these checks also prove that officers,
    // restatements and description from the first one are cleared.
    QVERIFY(officers_block(des).box->isHidden());
    // Empty sector and industry drop out together with their separators, while a missing reporting
    // profile keeps its place as "?".
    QCOMPARE(subheader(des)->text(), QStringLiteral("NOK  \u00b7  reporting: ?"));
    // Eight is the fixed set of reporting lines. The restatement line would make it nine, which is
    // the count in export_lines.
    QCOMPARE(lines(reporting_block(des)).size(), 8);
    QCOMPARE(description(des)->text(), QStringLiteral("No fundamentals ingested for this security yet."));
    QCOMPARE(value_of(facts_block(des), "Country"), QStringLiteral("\u2014"));
}

void TestDesPanel::ribbon_from_the_bars()
{
    DesPanel des(*api_);
    des.set_context(stock());
    // A single bar: LAST, CCY, AS OF, AVG VOL 30D and BARS; the rest need two bars or a year.
    des.on_bars(Json::parse(R"({"bars":[{"date":"2024-05-02","open":0,"high":null,"low":279,"close":"280.5","volume":1500000}],"currency":"NOK"})"));
    using Cells = QList<QPair<QString, QString>>;
    const QString dash = QStringLiteral("\u2014");
    QCOMPARE(ribbon(des)->cells(), (Cells{{"LAST", "280.50"}, {"CHG", dash}, {"CHG%", dash}, {"CCY", "NOK"},
                                          {"AS OF", "2024-05-02"}, {"52W RANGE", dash}, {"YTD", dash},
                                          {"AVG VOL 30D", "1.50M"}, {"BARS", "1"}}));

    // Over a year of bars: the range of the last 366 days, the year-to-date move and the
    // day's change.
    Json bars = Json::array();
    const QDate first(2023, 1, 2);
    // Weekly steps run from day 0 to day 497, the last multiple of 7 not above 500, which makes 71
    // + 1 = 72 bars.
    for (int d = 0; d <= 500; d += 7) {
        const double close = 100 + d * 0.1;
        bars.push_back({{"date", first.addDays(d).toString(Qt::ISODate).toStdString()}, {"open", close}, {"high", close + 1},
                        {"low", close - 1}, {"close", close}, {"volume", 1000}});
    }
    Json answer = Json::object();
    answer["bars"] = bars;
    answer["currency"] = "NOK";
    des.on_bars(answer);
    const Cells cells = ribbon(des)->cells();
    // Closes rise by 0.1 a day and the bars lie 7 days apart, so the last change is 7 * 0.1 =
    // 0.70.
    QCOMPARE(cells[1].second, QStringLiteral("+0.70"));
    // The window opens at 497 - 366 = 131, and the first bar in it is day 133. Its close is 113.30
    // and its low 112.30. The last close is 149.70 and its high 150.70.
    QCOMPARE(cells[5].second, QStringLiteral("112.30 \u2013 150.70"));  // from day 133 of 497
    // The colours run parallel to the cells, so index 1 is the colour of CHG.
    QCOMPARE(ribbon(des)->value_colours()[1], UP_GREEN);
    QVERIFY(cells[6].second.startsWith(QLatin1Char('+')));
    // The count is 72 and not 73: a new answer replaces the earlier single bar instead of adding
    // to it.
    QCOMPARE(cells[8].second, QStringLiteral("72"));
}

void TestDesPanel::index_card_reads_nothing()
{
    DesPanel des(*api_);
    des.set_context(summary(
        R"({"id":9001,"ticker":"GSPC","exchange":"INDX","symbol":"^GSPC","name":"S&P 500","currency":"USD","type":"index"})"));
    QCOMPARE(card(des), Card::Index);
    // A stock shows the loading text at this point. An index waits for no answer, so its status is
    // empty at once and its export is available without any on_ call.
    QCOMPARE(des.status_label()->text(), QString());
    QCOMPARE(subheader(des)->text(), QStringLiteral("Index  \u00b7  USD  \u00b7  INDX"));
    QVERIFY(description(des)->text().startsWith(QStringLiteral("Index \u2014 company profile")));
    QVERIFY(facts_block(des).box->isHidden());
    QCOMPARE(value_of(reporting_block(des), "Trading ccy"), QStringLiteral("USD"));
    QCOMPARE(value_of(reporting_block(des), "TTM to"), QStringLiteral("\u2014"));
    // Nine QUOTE lines, all dashes, then the eight REPORTING lines.
    const QStringList csv = des.export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(csv.size(), 1 + 9 + 8);
    QCOMPARE(csv[0], QStringLiteral("block,key,value"));
    QCOMPARE(csv[1], QStringLiteral("QUOTE,LAST,\u2014"));
    // Row 0 is the header and rows 1 to 9 are the ribbon, so the first block line stands at 10.
    QCOMPARE(csv[10], QStringLiteral("REPORTING,Trading ccy,USD"));
}

void TestDesPanel::commodity_card()
{
    const SecuritySummary gold = summary(
        R"({"id":9501,"ticker":"XAUUSD","exchange":"COMM","symbol":"XAUUSD","name":"Gold Spot","currency":"USD","type":"commodity"})");
    DesPanel des(*api_);
    des.set_context(gold);
    QCOMPARE(card(des), Card::Commodity);
    QCOMPARE(facts_block(des).box->title_text(), QStringLiteral("CONTRACT"));
    QCOMPARE(des.status_label()->text(), QStringLiteral("loading\u2026"));

    // An entry without a readable last: the contract rows, and every ribbon cell a dash.
    des.on_commodities(Json::parse(R"({"commodities":[{"code":"XAUUSD","security_id":9501,"group":"Precious metals",
        "unit":"troy oz","currency":"USD","last":null,"change":1,"change_pct":0.1,"date":"2024-05-02"}]})"));
    QCOMPARE(lines(facts_block(des)), (QList<QPair<QString, QString>>{{"Group", "Precious metals"}, {"Unit", "troy oz"},
                                                                      {"Currency", "USD"}}));
    // Without a last price the whole quote is withheld: the entry's change, date and currency are
    // all present, yet none of them reaches the ribbon.
    for (const auto& cell : ribbon(des)->cells()) QCOMPARE(cell.second, QStringLiteral("\u2014"));

    des.on_commodities(Json::parse(R"({"commodities":[{"code":"XAUUSD","security_id":9501,"group":"Precious metals",
        "unit":"troy oz","currency":"USD","last":"2301.5","change":"-12.25","change_pct":-0.53,"date":"2024-05-02"}]})"));
    const auto cells = ribbon(des)->cells();
    QCOMPARE(cells[0].second, QStringLiteral("2,301.50"));
    QCOMPARE(cells[1].second, QStringLiteral("-12.25"));
    // The board's change_pct is already in percent and is shown as it comes, unlike the fractions
    // in the metrics answer, which are multiplied by 100.
    QCOMPARE(cells[2].second, QStringLiteral("-0.53%"));
    QCOMPARE(cells[3].second, QStringLiteral("USD"));
    QCOMPARE(cells[4].second, QStringLiteral("2024-05-02"));
    QCOMPARE(ribbon(des)->value_colours()[2], DOWN_RED);
    // The 52-week range needs price history, which a board entry does not carry.
    QCOMPARE(cells[5].second, QStringLiteral("\u2014"));

    // A security absent from the board (or only on lines without an id).
    DesPanel other(*api_);
    // A fresh panel is needed because the first one already holds a matched entry. Here the code
    // matches but the id is null, which shows that entries are matched by id and not by code.
    other.set_context(gold);
    other.on_commodities(Json::parse(R"({"commodities":[{"code":"XAUUSD","security_id":null,"last":1}]})"));
    QCOMPARE(other.status_label()->text(), QStringLiteral("not on the commodity board (GLCO)"));
    QVERIFY(other.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN);
    // The contract block has no Group line at all, as opposed to one with a dash.
    QCOMPARE(value_of(facts_block(other), "Group"), QStringLiteral("<none>"));
}

void TestDesPanel::export_lines()
{
    DesPanel des(*api_);
    des.set_context(stock());
    des.on_metrics(Json::parse(METRICS));
    des.on_profile(Json::parse(PROFILE));
    const QStringList csv = des.export_content()->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Ribbon first, then the blocks in grid order with their captions as shown.
    QCOMPARE(csv[1], QStringLiteral("QUOTE,LAST,\u2014"));
    // 8.5e11 divided by 1e9 gives 850.00B. The line stands at 10 for the same reason as on the
    // index card: a header and nine ribbon cells come before it.
    QCOMPARE(csv[10], QStringLiteral("VALUATION,Market cap,850.00B"));
    // The caption contains spaces, an ampersand and brackets but no comma, so CSV permits it with
    // or without quotes and the test accepts both.
    QVERIFY(csv.contains(QStringLiteral("\"INCOME & CASH FLOW (TTM)\",Revenue TTM,\u2014")) ||
            csv.contains(QStringLiteral("INCOME & CASH FLOW (TTM),Revenue TTM,\u2014")));
    QVERIFY(csv.contains(QStringLiteral("COMPANY FACTS,LEI,OW6OFBNCKXC4US5C7523")));
    QVERIFY(csv.contains(QStringLiteral("OFFICERS,CEO,Kari Vik")));
    QVERIFY(csv.contains(QStringLiteral("REPORTING,2 restatements,archived")));
    QVERIFY(!des.export_content()->contains(QStringLiteral("An energy company.")));
    // The header, 9 ribbon cells, 31 lines over the five metric blocks, 7 company facts, 6
    // officers, and 9 reporting lines including the restatements. Adding or removing a line in a
    // block changes this sum.
    QCOMPARE(csv.size(), 1 + 9 + 31 + 7 + 6 + 9);
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// class, for the test slots to be found.
QTEST_MAIN(TestDesPanel)
#include "test_des_panel.moc"
