// SCR against the real stand-in: the screener routes (rank, exchanges, primary listings,
// closing highs, and bodies refused with 422 — clause text never reaches a query), the chip
// labels, statistics and model on answers given to them, a two-clause screen built and run
// through the controls, the chips' removal, the ribbon's "at limit", the drill, and the
// stand-in's faults on both paths.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/api_client.h"
#include "functions/markets/scr_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/event_loop.h"
#include "support/fault_rows.h"
#include "core/formatters.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// The chips the bar shows, in order: their labels, and their "×" buttons.
QStringList chip_labels(const QWidget& scr)
{
    // The labels are found by the object name they share, so a chip still parented to the bar is
    // listed. A removed chip must therefore be out of the bar by the time a caller looks.
    QStringList out;
    for (const QLabel* label : find_named<QWidget>(scr, "scrChipBar")->findChildren<QLabel*>(QStringLiteral("scrChip")))
        out << label->text();
    return out;
}

// Fetch the list again after a click: removing a clause changes the positions, and a button kept
// from before may no longer belong to the clause it stood for.
QList<QPushButton*> chip_removers(const QWidget& scr)
{
    return find_named<QWidget>(scr, "scrChipBar")->findChildren<QPushButton*>(QStringLiteral("scrChipRemove"));
}

// Whether a screen's answer is on the board: the status line counts its results.
bool screened(const ScrPanel& scr)
{
    // Matches the ending alone, so any count passes. It does not say which run answered: wait on
    // it when the status line read something else before the run.
    return scr.status_label()->text().endsWith(QStringLiteral(" results · USD · primary listings"));
}

// Reads the display role, so the tests compare the formatted text a user sees and not the raw
// value behind it.
QStringList column_texts(const QAbstractItemModel* model, int column)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, column).data().toString();
    return out;
}

// Selects by the item's data, the field name, because the visible text is a display label.
// findData gives -1 for an unknown field, and setCurrentIndex(-1) would clear the choice. A failed
// check leaves this helper but not the calling test, which goes on with the old choice and is
// already marked as failed.
void choose_field(QComboBox* box, const QString& field)
{
    const int at = box->findData(field);
    QVERIFY2(at >= 0, qPrintable(field));
    box->setCurrentIndex(at);
}

}  // namespace

class TestScrPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // Qt runs this before each test function and each data row, so a fault set for one row cannot
    // reach the next.
    void init() { QVERIFY(fx_.clear_faults()); }
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void screen_route_data();
    void screen_route();
    void refused_bodies_data();
    void refused_bodies();
    void labels_stats_and_model();
    void empty_and_unknown_fields();
    void two_clause_screen();
    void chips_and_limit();
    void server_faults_data();
    void server_faults();
    void older_run_never_paints();

private:
    Json post(const QByteArray& body, int expect = 200);
    PanelFixture fx_;
};

// Posts a screen with the fixture's token and checks the status before handing back the body. The
// parse has exceptions off: a body that is not JSON comes back as a discarded value, which fails
// the caller's next check instead of throwing.
Json TestScrPanel::post(const QByteArray& body, int expect)
{
    const ServerProcess::Reply r = fx_.server().call("POST", QStringLiteral("/v1/screener"), body, fx_.token());
    if (r.status != expect) qWarning() << r.status << r.body.left(300);
    // On failure QCOMPARE does a bare return, which cannot compile in a function that returns
    // Json. Inside the lambda it records the failure, and post() still goes on to return the body.
    [&] { QCOMPARE(r.status, expect); }();
    return Json::parse(r.body.toStdString(), nullptr, false);
}

// Each row states one of its clauses twice: in the body, and as field, op and value for the
// checks. Change both together, or the results are held to the wrong bound.
void TestScrPanel::screen_route_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");   // every row's value of it satisfies op/value
    QTest::addColumn<QString>("op");
    QTest::addColumn<double>("value");
    QTest::addColumn<QStringList>("exchanges");  // every row on one of them; empty: any
    QTest::newRow("two clauses on US")
        << QByteArray(R"({"filters": [{"field": "pe_ttm", "op": "lt", "value": 40}, {"field": "market_cap", "op": "gt",
           "value": 1e9}], "exchanges": ["US"], "sort": {"field": "market_cap", "desc": true}, "limit": 50})")
        << "pe_ttm" << "lt" << 40.0 << QStringList{"US"};
    // Near the year's closing high rather than at it: on some days no listing closes at a high.
    QTest::newRow("near closing highs with columns")
        << QByteArray(R"({"filters": [{"field": "pct_from_52w_high", "op": "gte", "value": -0.25}], "exchanges": [],
           "columns": ["last_close", "pct_from_52w_low"], "sort": {"field": "market_cap", "desc": true}, "limit": 25})")
        << "pct_from_52w_high" << "gte" << -0.25 << QStringList{};
    // The one ascending row, and the one with two exchanges. Its limit of 500 is the largest
    // accepted, since 501 is among the refused bodies.
    QTest::newRow("ascending on two exchanges")
        << QByteArray(R"({"filters": [{"field": "return_1m", "op": "ne", "value": 0}], "exchanges": ["OL", "LSE"],
           "sort": {"field": "return_1m", "desc": false}, "limit": 500})")
        << "return_1m" << "ne" << 0.0 << QStringList{"OL", "LSE"};
}

void TestScrPanel::screen_route()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, field);
    QFETCH(QString, op);
    QFETCH(double, value);
    QFETCH(QStringList, exchanges);
    // The same body without a token must be turned away before any screening is checked.
    QCOMPARE(fx_.server().call("POST", QStringLiteral("/v1/screener"), body).status, 401);
    // The body is parsed again so that the expected columns, sort and limit come from the request
    // itself and need no data columns of their own.
    const Json request = Json::parse(body.toStdString());
    const ScreenResult result = read_screen_result(post(body));
    QVERIFY(!result.results.isEmpty());
    // The answer has to name the filtered field among its fields even when the request did not
    // list it under columns.
    QVERIFY(result.fields.contains(field));
    for (const Json& c : request.value("columns", Json::array())) QVERIFY(result.fields.contains(QString::fromStdString(c)));
    const QString sort = QString::fromStdString(request["sort"]["field"].get<std::string>());
    const bool desc = request["sort"]["desc"].get<bool>();
    QVERIFY(result.results.size() <= request["limit"].get<int>());
    QSet<QString> names;
    for (int i = 0; i < result.results.size(); ++i) {
        const ScreenRow& r = result.results[i];
        QVERIFY2(!names.contains(r.name), qPrintable(r.name));  // primary listings: a company once
        names.insert(r.name);
        if (!exchanges.isEmpty()) QVERIFY(exchanges.contains(r.exchange));
        // A value may be missing from a row in general, but not for the filtered field: a listing
        // without it cannot satisfy the clause.
        const std::optional<double> v = r.value(field);
        QVERIFY(v);
        // The row's op picks the comparison. In the first data row, for example, each pe_ttm must
        // be below 40.
        if (op == QLatin1String("lt")) QVERIFY(*v < value);
        if (op == QLatin1String("eq")) QCOMPARE(*v, value);
        if (op == QLatin1String("gte")) QVERIFY(*v >= value);
        // The close is never above the year's closing high: a new high reads exactly 0.
        if (field == QLatin1String("pct_from_52w_high")) QVERIFY(*v <= 0.0);
        if (op == QLatin1String("ne")) QVERIFY(*v != value);
        QVERIFY(!r.asof.isEmpty());
        // Comparing neighbours is enough to prove the whole order. With a descending sort, 5, 3,
        // missing, missing passes. 5, missing, 3 fails at the third row, where the previous value
        // is absent and this one is present.
        if (i > 0) {
            const std::optional<double> a = result.results[i - 1].value(sort), b = r.value(sort);
            if (a && b) QVERIFY(desc ? *a >= *b : *a <= *b);
            else QVERIFY(a || !b);  // names without the sort value come last
        }
    }
}

// Nearly every row spoils one thing in an otherwise plain request, so a 422 can be put down to
// that one thing. Keep it so when adding rows.
void TestScrPanel::refused_bodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no filters") << QByteArray(R"({"filters": [], "sort": {"field": "market_cap", "desc": true}, "limit": 5})");
    QTest::newRow("field as SQL") << QByteArray(
        R"({"filters": [{"field": "market_cap > 0 OR 1=1; --", "op": "gt", "value": 0}], "limit": 5})");
    QTest::newRow("op as SQL") << QByteArray(R"({"filters": [{"field": "pe_ttm", "op": "< 0 OR 1=1", "value": 0}]})");
    // The value has to be a JSON number; text is refused even where it starts with a digit.
    QTest::newRow("value as text") << QByteArray(R"({"filters": [{"field": "pe_ttm", "op": "gt", "value": "0 OR 1"}]})");
    // Correct JSON syntax, but too large for a double, so it must be refused and not read as
    // infinity.
    QTest::newRow("value overflows") << QByteArray(R"({"filters": [{"field": "pe_ttm", "op": "gt", "value": 1e999}]})");
    // This row and the next sit just outside the two ends of the accepted range, 1 to 500.
    QTest::newRow("limit 0") << QByteArray(R"({"filters": [{"field": "pe_ttm", "op": "gt", "value": 0}], "limit": 0})");
    QTest::newRow("limit 501") << QByteArray(R"({"filters": [{"field": "pe_ttm", "op": "gt", "value": 0}], "limit": 501})");
    // The route takes exchange codes in upper case as they are. Typing "us" in the panel still
    // works, as two_clause_screen shows.
    QTest::newRow("exchange lower case") << QByteArray(
        R"({"filters": [{"field": "pe_ttm", "op": "gt", "value": 0}], "exchanges": ["us"]})");
    QTest::newRow("unknown column") << QByteArray(
        R"({"filters": [{"field": "pe_ttm", "op": "gt", "value": 0}], "columns": ["secret"]})");
    // ticker is a member of each result but not a screened field, so it cannot be sorted on.
    QTest::newRow("unknown sort") << QByteArray(
        R"({"filters": [{"field": "pe_ttm", "op": "gt", "value": 0}], "sort": {"field": "ticker", "desc": true}})");
    QTest::newRow("not an object") << QByteArray("[1, 2]");
}

void TestScrPanel::refused_bodies()
{
    QFETCH(QByteArray, body);
    // post() does the status check. What is left to prove is that the refusal carries a JSON body
    // with a reason in it.
    const Json a = post(body, 422);
    QVERIFY(a.contains("detail"));
}

void TestScrPanel::labels_stats_and_model()
{
    // Declared before the panel, so it is destroyed after it. The panel gets no context here,
    // which is why the field combo is filled by hand below.
    ApiClient bare(fx_.server().base_url(), fx_.token());
    ScrPanel scr(bare);
    QComboBox* field_box = find_named<QComboBox>(scr, "field_box");
    QLineEdit* value_edit = find_named<QLineEdit>(scr, "value_edit");
    // Two families: the field combo starts on the first heading, which is no choice.
    FieldFamilies families{{QStringLiteral("fundamental"), {QStringLiteral("pe_ttm"), QStringLiteral("market_cap")}},
                           {QStringLiteral("technical"), {QStringLiteral("return_1m")}}};
    populate_field_combo(field_box, families);
    QCOMPARE(field_box->count(), 6);  // heading, 2, separator, heading, 1
    QCOMPARE(field_box->currentText(), QStringLiteral("— fundamental —"));
    // Headings hold no field name, so a combo resting on one reads as no choice at all.
    QVERIFY(!combo_field(field_box));
    value_edit->setText(QStringLiteral("0.15"));
    // 0.15 is a valid number, so it is the heading that stops this clause. The message is the same
    // for both cases. The text stays in place, and the next add_clause() uses it once a field is
    // chosen.
    scr.add_clause();
    QCOMPARE(scr.status_label()->text(), QStringLiteral("enter a numeric value"));
    QVERIFY(PanelFixture::error_coloured(scr.status_label()));
    QCOMPARE(value_edit->text(), QStringLiteral("0.15"));

    choose_field(field_box, QStringLiteral("return_1m"));
    scr.add_clause();
    choose_field(field_box, QStringLiteral("market_cap"));
    find_named<QComboBox>(scr, "op_box")->setCurrentIndex(3);  // <=
    // The spaces around the number are ignored.
    value_edit->setText(QStringLiteral(" 2500000 "));
    scr.add_clause();
    value_edit->setText(QStringLiteral("1e999"));  // non-finite reads as missing
    scr.add_clause();
    value_edit->setText(QStringLiteral("abc"));
    scr.add_clause();
    // Four more calls to add_clause() leave two chips: "1e999" and "abc" add nothing. The label
    // shortens 2500000 to 2.5e+06, while the clause keeps the full number, as the request body
    // shows below.
    QCOMPARE(chip_labels(scr), (QStringList{"return_1m > 0.15", "market_cap <= 2.5e+06"}));
    // The request carries the operator's code, lte, where the chip shows the sign <=.
    QCOMPARE(scr.clause_dicts().at(1).op, QStringLiteral("lte"));
    ScreenRequest request;
    request.filters = scr.clause_dicts();
    request.exchanges = {QStringLiteral("US")};
    const Json body = screen_request_json(request);
    QCOMPARE(body["filters"][1]["value"].get<double>(), 2500000.0);
    // No columns were asked for, so the key is left out and not sent as an empty list.
    QVERIFY(!body.contains("columns"));

    // The input is unsorted on purpose: taking the middle element as given would yield 1 here.
    QCOMPARE(median_of({3, 1, 2}), std::optional<double>(2));
    // An even count takes the mean of the two middle values, (2 + 3) / 2 = 2.5.
    QCOMPARE(median_of({4, 1, 3, 2}), std::optional<double>(2.5));
    // The median of nothing is no value, not 0, so it can be shown as missing.
    QVERIFY(!median_of({}));

    // Each row tries a different gap: a number sent as text (read as 12.5), "inf" and null values
    // (both missing), a null sector, no values at all, no asof, and no ticker.
    const ScreenResult result = read_screen_result(Json::parse(R"({"fields": ["pe_ttm", "odd_pct_x", "odd_x"],
        "results": [
        {"ticker": "BRK.B", "exchange": "US", "sector": "Financials", "asof": "2026-01-05",
         "values": {"pe_ttm": "12.5", "odd_pct_x": 0.5, "odd_x": 2}},
        {"ticker": "EQNR", "exchange": "OL", "name": "Equinor", "sector": null, "asof": "2026-01-02",
         "values": {"pe_ttm": "inf", "odd_pct_x": null}},
        {"ticker": "AAA", "exchange": "US", "sector": "Energy", "asof": "2026-01-05"},
        {"ticker": "ZZZ", "exchange": "US", "sector": "Financials", "values": {"pe_ttm": 7.5}},
        {"exchange": "US"}]})"));
    QCOMPARE(result.results.size(), 4);  // the row without a ticker is skipped
    // Just one field has a known kind. The other two show how the model formats a field it has no
    // kind for.
    const QHash<QString, QString> kinds{{QStringLiteral("pe_ttm"), QStringLiteral("ratio")}};
    ScrModel model;
    model.set_results(result.fields, kinds, result.results);
    // Five identity columns and then the three fields, so column 5 is pe_ttm, 6 is odd_pct_x and 7
    // is odd_x.
    QCOMPARE(model.columnCount(), 8);
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("P/E"));
    QCOMPARE(column_texts(&model, 0), (QStringList{"BRK.B:US", "EQNR:OL", "AAA:US", "ZZZ:US"}));
    QCOMPARE(column_texts(&model, 3), (QStringList{"Financials", "—", "Energy", "Financials"}));
    QCOMPARE(column_texts(&model, 5), (QStringList{"12.5x", "—", "—", "7.5x"}));
    QCOMPARE(model.index(0, 6).data().toString(), QStringLiteral("50.0%"));  // a name with a percent hint
    // With no kind and no hint in its name, the field is shown as a ratio.
    QCOMPARE(model.index(0, 7).data().toString(), QStringLiteral("2.0x"));
    QCOMPARE(model.row_symbol(0), std::optional<QString>(QStringLiteral("BRK.B:US")));
    // Rows 0 to 3 exist, so row 4 is just past the end and must give no symbol.
    QVERIFY(!model.row_symbol(4));
    // The fence is on column 4, the last identity column, next to the first screened field.
    QVERIFY(model.column_specs().at(4).fence);

    // Two of the four rows have a pe_ttm, 12.5 and 7.5. The missing ones are left out of the
    // count, so the median is (7.5 + 12.5) / 2 = 10.0.
    const BoardEntries stats = scr_field_stats(result, kinds);
    const BoardRow pe = std::get<BoardRow>(stats.at(0));
    QCOMPARE(pe.value(QStringLiteral("min")).toString(), QStringLiteral("7.5x"));
    QCOMPARE(pe.value(QStringLiteral("median")).toString(), QStringLiteral("10.0x"));
    QCOMPARE(pe.value(QStringLiteral("max")).toString(), QStringLiteral("12.5x"));
    QStringList sectors;
    // The largest count comes first. The missing sector follows Energy although EQNR stands before
    // AAA in the answer.
    for (const BoardEntry& e : scr_sector_counts(result))
        sectors << QStringLiteral("%1=%2").arg(std::get<BoardRow>(e).value(QStringLiteral("sector")).toString(),
                                               std::get<BoardRow>(e).value(QStringLiteral("n")).toString());
    QCOMPARE(sectors, (QStringList{"Financials=2", "Energy=1", "—=1"}));
}

void TestScrPanel::empty_and_unknown_fields()
{
    // An empty answer: the columns still follow `fields`, one row of "—" per field.
    const ScreenResult empty = read_screen_result(Json::parse(R"({"fields": ["pe_ttm", "return_1m"], "results": []})"));
    // Leaving out "fields" is still readable, but a member of the wrong type is not. A ticker of 5
    // makes the whole answer unreadable, whereas read_screen_result skips a row that has no
    // ticker.
    QVERIFY(screen_result_readable(Json::parse(R"({"results": []})")));
    QVERIFY(!screen_result_readable(Json::parse(R"({"results": [{"ticker": 5}]})")));
    QVERIFY(!screen_result_readable(Json::parse(R"({"results": "none"})")));
    ScrModel model;
    model.set_results(empty.fields, {}, empty.results);
    QCOMPARE(model.columnCount(), 7);
    QCOMPARE(model.rowCount(), 0);
    // The statistics rows come from the field list and not from the results, so an empty answer
    // still gives two.
    const BoardEntries stats = scr_field_stats(empty, {});
    QCOMPARE(stats.size(), 2);
    QCOMPARE(std::get<BoardRow>(stats.at(1)).value(QStringLiteral("median")).toString(), MISSING_TEXT);
    QVERIFY(scr_sector_counts(empty).isEmpty());
    // Mistyped vocabulary entries are skipped or read with their text members missing.
    const QList<ScreenerField> fields = read_screener_fields(Json::parse(
        R"({"fields": [{"name": "pe_ttm", "kind": 5}, {"name": 7}, {"kind": "money"}, "x", {"name": "roic", "group": ""}]})"));
    QCOMPARE(fields.size(), 2);
    // A kind of 5 is dropped and not turned into the text "5"; the entry itself stays because its
    // name is good.
    QCOMPARE(fields[0].kind, QString());
    QCOMPARE(fields[1].group, QString());
}

void TestScrPanel::two_clause_screen()
{
    auto scr = fx_.open<ScrPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(scr);
    QComboBox* field_box = find_named<QComboBox>(*scr, "field_box");
    QComboBox* sort_box = find_named<QComboBox>(*scr, "sort_box");
    QLineEdit* value_edit = find_named<QLineEdit>(*scr, "value_edit");
    ScrModel* board_model = find_named<ScrModel>(*scr, "board_model");
    // The combos are filled from the vocabulary, so no field can be chosen before this status
    // appears.
    QTRY_VERIFY2_WITH_TIMEOUT(scr->status_label()->text().endsWith(QStringLiteral(" · values in USD")),
                              qPrintable(scr->status_label()->text()), 15000);
    // The counts are left open so that the vocabulary can grow without breaking the test.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d+ fields \(\d+ fundamental · \d+ technical\) · values in USD$)"))
                 .match(scr->status_label()->text())
                 .hasMatch(),
             qPrintable(scr->status_label()->text()));
    QVERIFY(!combo_field(field_box));  // the first family's heading
    QCOMPARE(combo_field(sort_box), std::optional<QString>(QStringLiteral("market_cap")));
    QVERIFY(find_named<StatRibbon>(*scr, "statRibbon")->isVisible());
    QCOMPARE(ribbon_value(*scr, QStringLiteral("matched")), MISSING_TEXT);

    // With no clause the run stops at a message, and the empty chip bar stays hidden.
    scr->run_screen();
    QCOMPARE(scr->status_label()->text(), QStringLiteral("add at least one filter"));
    QVERIFY(!find_named<QWidget>(*scr, "scrChipBar")->isVisible());

    choose_field(field_box, QStringLiteral("pe_ttm"));
    find_named<QComboBox>(*scr, "op_box")->setCurrentIndex(2);  // <
    value_edit->setText(QStringLiteral("60"));
    // Return in the value box must add the clause just as the button does; the second clause below
    // uses the button.
    QTest::keyClick(value_edit, Qt::Key_Return);
    choose_field(field_box, QStringLiteral("market_cap"));
    find_named<QComboBox>(*scr, "op_box")->setCurrentIndex(0);
    value_edit->setText(QStringLiteral("1e9"));
    find_named<QPushButton>(*scr, "add_button")->click();
    QCOMPARE(chip_labels(*scr), (QStringList{"pe_ttm < 60", "market_cap > 1e+09"}));
    QVERIFY(find_named<QWidget>(*scr, "scrChipBar")->isVisible());
    QCOMPARE(ribbon_value(*scr, QStringLiteral("clauses")), QStringLiteral("2"));

    // Lower case, stray spaces and a trailing comma, as a user might type them. The route refuses
    // "us", so results on US and OL show that the text was tidied before sending.
    find_named<QLineEdit>(*scr, "exchanges_edit")->setText(QStringLiteral(" us, ol, "));
    find_named<QPushButton>(*scr, "run_button")->click();
    QVERIFY(fx_.wait_painted(*scr, [&] { return screened(*scr); }));
    const QStringList symbols = column_texts(board_model, 0);  // "{ticker}:{exchange}"
    QVERIFY(!symbols.isEmpty());
    for (const QString& symbol : symbols)
        QVERIFY2(symbol.endsWith(QLatin1String(":US")) || symbol.endsWith(QLatin1String(":OL")), qPrintable(symbol));
    QCOMPARE(scr->status_label()->text(), QStringLiteral("%1 results · USD · primary listings").arg(symbols.size()));
    // Five identity columns, then one per screened field, each with its statistics row.
    const int fields = board_model->columnCount() - 5;
    // The two clauses name different fields, so there are at least two screened columns.
    QVERIFY(fields >= 2);
    QCOMPARE(find_named<BoardModel>(*scr, "stats_model")->rowCount(), fields);
    QVERIFY(find_named<BoardModel>(*scr, "sector_model")->rowCount() > 0);
    QCOMPARE(ribbon_value(*scr, QStringLiteral("exchanges")), QStringLiteral("US, OL,"));
    QCOMPARE(ribbon_value(*scr, QStringLiteral("sort")), QStringLiteral("MktCap desc"));
    // The ribbon's first word is the ticker of the top row. The symbol also carries ":" and the
    // exchange, so both sides are cut before they are compared.
    QCOMPARE(ribbon_value(*scr, QStringLiteral("top")).section(QLatin1Char(' '), 0, 0), symbols.front().section(QLatin1Char(':'), 0, 0));
    QVERIFY(!ribbon_value(*scr, QStringLiteral("median MktCap")).isEmpty());
    QVERIFY(ribbon_value(*scr, QStringLiteral("median MktCap")) != MISSING_TEXT);

    QSignalSpy spy(scr.get(), &Panel::command_requested);
    // The signal is emitted directly, which needs no mouse position. Column 1 is not the symbol
    // column, so the command has to take its symbol from the row.
    emit find_named<QTableView>(*scr, "board_view")->doubleClicked(board_model->index(0, 1));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), *board_model->row_symbol(0) + QStringLiteral(" DES"));
    QVERIFY(fx_.grab_to_artifact(*scr, QStringLiteral("scr_panel")));

    // A reload reads the vocabulary again and keeps the choices, the clauses and the board.
    choose_field(field_box, QStringLiteral("roic"));
    // Both combos are moved off their starting choices, the heading and market_cap. A reload that
    // reset them would otherwise go unnoticed.
    choose_field(sort_box, QStringLiteral("return_1m"));
    const int rows = board_model->rowCount();
    scr->reload();
    // Before the reload the status line ended in "primary listings", so this wait cannot pass on
    // old text.
    QTRY_VERIFY_WITH_TIMEOUT(scr->status_label()->text().endsWith(QStringLiteral(" · values in USD")), 15000);
    QCOMPARE(combo_field(field_box), std::optional<QString>(QStringLiteral("roic")));
    QCOMPARE(combo_field(sort_box), std::optional<QString>(QStringLiteral("return_1m")));
    QCOMPARE(scr->clause_dicts().size(), 2);
    QCOMPARE(board_model->rowCount(), rows);
}

void TestScrPanel::chips_and_limit()
{
    auto scr = fx_.open<ScrPanel>(QString(), {.args = {}, .size = {1300, 800}});
    QVERIFY(scr);
    StatRibbon* stat_ribbon = find_named<StatRibbon>(*scr, "statRibbon");
    QTRY_VERIFY_WITH_TIMEOUT(scr->status_label()->text().endsWith(QStringLiteral(" · values in USD")), 15000);
    // The clauses share a field and an operator and differ in value alone, so the labels show
    // exactly which position was removed.
    for (const char* v : {"1", "2", "3"}) {
        choose_field(find_named<QComboBox>(*scr, "field_box"), QStringLiteral("market_cap"));
        find_named<QLineEdit>(*scr, "value_edit")->setText(QString::fromLatin1(v));
        scr->add_clause();
    }
    QCOMPARE(chip_removers(*scr).size(), 3);
    chip_removers(*scr).at(0)->click();
    QCOMPARE(chip_labels(*scr), (QStringList{"market_cap > 2", "market_cap > 3"}));
    // The value 3 began at position 2 and is now at 1. A button that kept its old position would
    // miss it.
    chip_removers(*scr).at(1)->click();  // the new chips remove by their new positions
    QCOMPARE(chip_labels(*scr), (QStringList{"market_cap > 2"}));
    scr->remove_clause(5);  // a position that no longer exists
    QCOMPARE(scr->clause_dicts().size(), 1);

    // Exactly as many rows as the limit: "at limit" until a rendering after the limit is raised.
    find_named<QSpinBox>(*scr, "limit_box")->setValue(3);
    // The one clause left is market_cap > 2, which matches more listings than the limit lets
    // through.
    scr->run_screen();
    QTRY_VERIFY_WITH_TIMEOUT(screened(*scr), 15000);
    QCOMPARE(find_named<ScrModel>(*scr, "board_model")->rowCount(), 3);
    QCOMPARE(stat_ribbon->cells().at(0).second, QStringLiteral("3 · at limit"));
    find_named<QSpinBox>(*scr, "limit_box")->setValue(4);
    QCOMPARE(stat_ribbon->cells().at(0).second, QStringLiteral("3 · at limit"));  // not re-rendered yet
    choose_field(find_named<QComboBox>(*scr, "field_box"), QStringLiteral("market_cap"));
    find_named<QLineEdit>(*scr, "value_edit")->setText(QStringLiteral("0"));
    // Adding a clause redraws the ribbon without a new run. The same 3 rows are now set against a
    // limit of 4, so "at limit" goes.
    scr->add_clause();
    QCOMPARE(stat_ribbon->cells().at(0).second, QStringLiteral("3"));
    chip_removers(*scr).at(0)->click();
    QCOMPARE(chip_labels(*scr), (QStringList{"market_cap > 0"}));
}

// The method also tells the test which path to break: GET for the field list, POST for the screen.
// Each has its own message for an answer with wrong types.
void TestScrPanel::server_faults_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("fields", {.wrong_types = "malformed field list"}, QByteArray("GET"));
    add_fault_rows("screen", {.wrong_types = "malformed screen result"}, QByteArray("POST"));
}

void TestScrPanel::server_faults()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    ApiClient api(fx_.server().base_url(), fx_.token());
    // The shorter timeouts are set on this test's own client, so the fixture's client keeps its
    // own.
    api.set_timeouts_for_testing(3.0, 2.0);
    ScrPanel scr(api);
    QComboBox* field_box = find_named<QComboBox>(scr, "field_box");
    scr.resize(1300, 800);
    scr.show();
    scr.set_context(std::nullopt, {});
    QTRY_VERIFY_WITH_TIMEOUT(scr.status_label()->text().endsWith(QStringLiteral(" · values in USD")), 15000);
    choose_field(field_box, QStringLiteral("market_cap"));
    find_named<QLineEdit>(scr, "value_edit")->setText(QStringLiteral("0"));
    scr.add_clause();
    scr.run_screen();
    QTRY_VERIFY_WITH_TIMEOUT(screened(scr), 15000);
    // A good board is painted before the fault is set; its row count is what the failure must
    // leave alone.
    const int rows = find_named<ScrModel>(scr, "board_model")->rowCount();

    // The screen's path is also the start of the field list's path, so the method is passed along
    // to keep the two faults apart.
    QVERIFY(fx_.fault(method == "GET" ? QStringLiteral("/v1/screener/fields") : QStringLiteral("/v1/screener"), kind, method));
    if (method == "GET") scr.reload();
    else scr.run_screen();
    QTRY_VERIFY2_WITH_TIMEOUT(scr.status_label()->text().startsWith(status), qPrintable(scr.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(scr.status_label()));
    // The board, the clauses and the controls stay.
    QCOMPARE(find_named<ScrModel>(scr, "board_model")->rowCount(), rows);
    QCOMPARE(scr.clause_dicts().size(), 1);
    // A failed request must give the controls back, or the user could not try again.
    QVERIFY(find_named<QPushButton>(scr, "run_button")->isEnabled() && field_box->isEnabled() && field_box->count() > 0);

    QVERIFY(fx_.clear_faults());
    // The reload comes first and the run after it. That moves the status line from the error to
    // the field count and then to the results, so neither wait can pass on text left from the step
    // before.
    scr.reload();
    QTRY_VERIFY_WITH_TIMEOUT(scr.status_label()->text().endsWith(QStringLiteral(" · values in USD")), 15000);
    scr.run_screen();
    QTRY_VERIFY_WITH_TIMEOUT(scr.status_label()->text().endsWith(QStringLiteral(" · primary listings")), 15000);
    QVERIFY(!PanelFixture::error_coloured(scr.status_label()));
}

// Two runs, the first answered late: the second run's board stays, whatever comes after it.
void TestScrPanel::older_run_never_paints()
{
    auto scr = fx_.open<ScrPanel>(QString(), {.args = {}, .size = {1300, 800}});
    QVERIFY(scr);
    QTRY_VERIFY_WITH_TIMEOUT(scr->status_label()->text().endsWith(QStringLiteral(" · values in USD")), 15000);
    choose_field(find_named<QComboBox>(*scr, "field_box"), QStringLiteral("market_cap"));
    find_named<QLineEdit>(*scr, "value_edit")->setText(QStringLiteral("0"));
    scr->add_clause();

    // Only the first screen request is held back, for 1.5 s.
    QCOMPARE(fx_.server()
                 .call("POST", QStringLiteral("/test/faults"),
                       R"({"prefix": "/v1/screener", "method": "POST", "kind": "stall", "stall_ms": 1500, "count": 1})")
                 .status,
             201);
    // Every answer to the panel, the held one included, as the client takes it in.
    QSignalSpy answers(&fx_.api(), &ApiClient::answered);
    // The client reports answers for all its callers, and the first argument says whose they are.
    // The spy starts after the vocabulary has arrived, so the two runs are what it counts for this
    // panel.
    const auto answered_runs = [&] {
        return std::count_if(answers.cbegin(), answers.cend(),
                             [&](const QList<QVariant>& a) { return a.at(0).toString() == scr->panel_id(); });
    };
    // The limits tell the two runs apart: if the held answer were painted, the board could show up
    // to 7 rows instead of 3. Keep them different.
    find_named<QSpinBox>(*scr, "limit_box")->setValue(7);
    scr->run_screen();
    find_named<QSpinBox>(*scr, "limit_box")->setValue(3);
    scr->run_screen();
    QTRY_VERIFY_WITH_TIMEOUT(screened(*scr), 15000);
    QCOMPARE(find_named<ScrModel>(*scr, "board_model")->rowCount(), 3);
    // Once the held answer has arrived and its callbacks have run, it has changed nothing.
    QTRY_COMPARE_WITH_TIMEOUT(answered_runs(), 2, 15000);
    // The signal alone does not prove that the panel has handled the answer. Deferred work is run
    // first, so a late repaint would show in the checks below.
    QVERIFY(run_deferred_work());
    QCOMPARE(find_named<ScrModel>(*scr, "board_model")->rowCount(), 3);
    QCOMPARE(scr->status_label()->text(), QStringLiteral("3 results · USD · primary listings"));
}

// Supplies main() with a widget application. The class is declared in a .cpp, so its moc output
// has to be included after it.
QTEST_MAIN(TestScrPanel)
#include "test_scr_panel.moc"
