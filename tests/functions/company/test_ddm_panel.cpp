// DDM on answers given to it and on typed fields: the worked example to the cent, the
// divergent and flagged terminal legs, the stage lengths, the prefills and their notes, a
// reload that keeps typed stage values and the "reset" that restores them. DDM against the
// stand-in is covered by test_calculator_faults.cpp and the started terminal.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/security_summary.h"
#include "functions/company/ddm_panel.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/client/shown_pairs.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/board_model.h"
#include "widgets/field_grid.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// Built on the first call and kept for the whole run, so the returned reference stays valid for
// panels that outlive the call.
const SecuritySummary& stock()
{
    static const SecuritySummary s(Json::parse(
        R"({"id":2001,"ticker":"AAPL","exchange":"US","symbol":"AAPL","name":"Apple Inc.","currency":"USD","type":"common_stock"})"));
    return s;
}

// Edits the field by key events rather than setText(), because QLineEdit emits textEdited only for
// a user's edit. The field has to accept input for the keys to arrive.
void type_into(QLineEdit* field, const QString& text)
{
    // Select and Backspace empty the field before typing. With an empty `text` keyClicks sends
    // nothing, so this step is what makes type_into(field, "") clear the old value.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    // Return ends the entry as a user would, so the panel's state can be read straight after this
    // call.
    QTest::keyClick(field, Qt::Key_Return);
}

// What the rail block named `block` shows for `key`.
QString kv(const QWidget* panel, const char* block, const QString& key)
{
    for (const KvPair& p : shown_pairs(find_named<SectionBox>(panel, block)))
        if (p.first->text() == key) return p.second->text();
    // A visible marker instead of an empty string, so a missing row fails a comparison differently
    // from a row that shows no text.
    return QStringLiteral("<none>");
}

// Reads the colour from the property on the value label, not from rendered pixels. An absent key
// gives a null string, which matches no colour the tests expect.
QString kv_colour(const QWidget* panel, const char* block, const QString& key)
{
    for (const KvPair& p : shown_pairs(find_named<SectionBox>(panel, block)))
        if (p.first->text() == key) return p.second->property(KV_COLOUR_PROPERTY).toString();
    return {};
}

// Collects the display text of one column from top to bottom, so comparisons cover the rounding
// and decimals a user sees, not the underlying doubles.
QStringList column(const BoardModel& m, int c)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, c).data().toString();
    return out;
}

// Either sign is enough: the "down" tone property or a style sheet that contains the red. A label
// that is coloured in only one of the two ways still counts as an error.
bool shows_error(const QLabel* label)
{
    return label->property("tone").toString() == QLatin1String("down") || label->styleSheet().contains(DOWN_RED);
}

// ISO date offset from the application clock's today; negative values lie in the past. Rows dated
// this way stay inside a trailing window whenever the test runs.
QString day(int days_from_today) { return app_clock::today().addDays(days_from_today).toString(Qt::ISODate); }

// The pieces of the status line, where the notes beside the prefilled fields show.
QStringList shown_notes(const Panel& p) { return p.status_label()->text().split(QStringLiteral(" · ")); }

// The piece of the status line that begins with `start`, or a null string.
QString note_from(const Panel& p, const QString& start)
{
    // The first match is returned. Callers use isNull() to tell that no piece begins with `start`,
    // so the prefix must be specific enough to belong to one field's note.
    for (const QString& piece : shown_notes(p))
        if (piece.startsWith(start)) return piece;
    return {};
}

}  // namespace

// Most cases take a panel from opened(), hand it JSON through the prefill_ methods or type into it
// with fill(), then read the board, the rail and the status line. The failure case instead lets a
// real load run against a port where nothing answers.
class TestDdmPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void worked_example();
    void terminal_legs_data();
    void terminal_legs();
    void stage_lengths_data();
    void stage_lengths();
    void prefills_and_notes();
    void reload_keeps_stages_reset_restores();
    void failures_are_notes_in_the_error_colour();
    void missing_symbol();

private:
    // A panel with the AAPL context set and its own load detached; the caller owns it. It must not
    // outlive api_, which it was constructed with.
    std::unique_ptr<DdmPanel> opened();
    // The seven fields in order (dps, discount, growth, stage1, fade, terminal, price); the
    // last one typed.
    void fill(DdmPanel& p, const QStringList& values);
    // Declared before answers_ because answers_ is built on *api_: members are destroyed in
    // reverse order, so the client goes last.
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<LoadAnswers> answers_;
};

// QtTest calls this once before the test functions, so the theme and the client exist before any
// panel is constructed.
void TestDdmPanel::initTestCase()
{
    init_theme();
    // No server is expected at this address. Detached panels get their answers from the test, and
    // the failure case needs the refused connections.
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
    answers_ = std::make_unique<LoadAnswers>(*api_);
}

// set_context() starts the prefill load and detach() follows at once, before the event loop can
// deliver an answer. The status line therefore still says "loading prefills…" until a test
// supplies data.
std::unique_ptr<DdmPanel> TestDdmPanel::opened()
{
    auto p = std::make_unique<DdmPanel>(*api_);
    p->set_context(stock());
    p->detach();
    return p;
}

// Values are matched to DdmPanel::FIELDS() by position, so a change in that order shifts every
// caller's list. A list that is too short leaves the remaining fields empty, since value() returns
// an empty string out of range.
void TestDdmPanel::fill(DdmPanel& p, const QStringList& values)
{
    const QList<DdmPanel::Field>& fields = DdmPanel::FIELDS();
    for (int i = 0; i + 1 < fields.size(); ++i) find_named<FieldGrid>(&p, "fields")->set_text(fields[i].key, values.value(i));
    // The last field goes through real key events, so the panel handles one user edit once the
    // other values are already in place.
    type_into(find_named<FieldGrid>(&p, "fields")->field(fields.last().key), values.value(fields.size() - 1));
}

// Growth holds at 6 % for two years, then fades by (6 − 2) / 2 = 2 points a year: 6, 6, 4, 2. DPS
// compounds to 1.1919 in year 4, and the terminal value is 1.1919 × 1.02 / (0.08 − 0.02) = 20.26.
// Discounted by 1.3605 that is 14.89; with the 3.75 from the explicit years it makes 18.64.
void TestDdmPanel::worked_example()
{
    auto p = opened();
    fill(*p, {"1", "8", "6", "2", "2", "2", "15"});
    const BoardModel& m = *find_named<BoardModel>(p.get(), "schedule");
    QCOMPARE(column(m, 0), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(column(m, 1), (QStringList{"6.00", "6.00", "4.00", "2.00"}));
    QCOMPARE(column(m, 2), (QStringList{"1.06", "1.12", "1.17", "1.19"}));
    QCOMPARE(column(m, 3), (QStringList{"1.080", "1.166", "1.260", "1.360"}));
    QCOMPARE(column(m, 4), (QStringList{"0.9815", "0.9633", "0.9276", "0.8761"}));
    QCOMPARE(column(m, 5), (QStringList{"0.9815", "1.94", "2.87", "3.75"}));
    QCOMPARE(m.index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor::fromString(MUTED));
    QCOMPARE(kv(p.get(), "valuation_box", "Terminal value"), QStringLiteral("20.26"));
    QCOMPARE(kv(p.get(), "valuation_box", "PV of terminal"), QStringLiteral("14.89"));
    QCOMPARE(kv(p.get(), "valuation_box", "Value per share"), QStringLiteral("18.64"));
    QCOMPARE(kv(p.get(), "valuation_box", "Market price"), QStringLiteral("15.00"));
    // 18.64 / 15 − 1 = 24.3 %, positive and so green.
    QCOMPARE(kv(p.get(), "valuation_box", "Upside"), QStringLiteral("+24.3%"));
    QCOMPARE(kv_colour(p.get(), "valuation_box", "Upside"), UP_GREEN);
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), QStringLiteral("Value per share 18.64"));
    // 3.75 of 18.64 is about 20 %; the terminal part is the other 80 %.
    QCOMPARE(find_named<QLabel>(p.get(), "split_label")->text(), QStringLiteral("20% of the value is the 4 explicit years, 80% is the terminal value"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("model inputs editable — edits recompute locally"));
    // The export has the board's headings and the same rounded text, with CRLF line ends.
    QVERIFY(p->export_content()->startsWith(QStringLiteral("Year,Growth %,DPS,Discount,PV,Cum. PV\r\n1,6.00,1.06,1.080,")));

    // An empty price leaves the market price and upside missing, everything else computed.
    type_into(find_named<FieldGrid>(p.get(), "fields")->field("price"), QString());
    // The upside needs a price to divide by, so it turns into a neutral white dash, while the
    // value per share does not depend on the price.
    QCOMPARE(kv(p.get(), "valuation_box", "Upside"), QStringLiteral("\u2014"));
    QCOMPARE(kv_colour(p.get(), "valuation_box", "Upside"), WHITE);
    QCOMPARE(kv(p.get(), "valuation_box", "Value per share"), QStringLiteral("18.64"));

    // A decimal comma is refused on the status line, not read as 85 %.
    type_into(find_named<FieldGrid>(p.get(), "fields")->field("discount"), QStringLiteral("8,5"));
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), QStringLiteral("Value per share —"));
    QVERIFY2(p->status_label()->text().startsWith(
                 QStringLiteral("cost of equity %: “8,5” — a comma only groups thousands (1,000,000)")),
             qPrintable(p->status_label()->text()));
    QVERIFY(shows_error(p->status_label()));
}

// The first two rows sit on and above the limit, since growth equal to the discount already makes
// the Gordon denominator zero. The last two pin the warning threshold: 4.00 is flagged and 3.99 is
// not. In the 5 / 6.5 row growth is also above 4, and the divergence message takes precedence.
void TestDdmPanel::terminal_legs_data()
{
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<bool>("valued");
    QTest::addColumn<QString>("status");
    QTest::newRow("terminal equal to the discount")
        << "8" << "8" << false
        << "terminal growth 8.00% is not below the 8.00% discount rate — Gordon diverges, so no value is shown";
    QTest::newRow("terminal above the discount")
        << "5" << "6.5" << false
        << "terminal growth 6.50% is not below the 5.00% discount rate — Gordon diverges, so no value is shown";
    QTest::newRow("4 % below a 9 % discount is flagged")
        << "9" << "4.00" << true
        << "terminal growth 4.00% compounds forever — above long-run nominal GDP the perpetuity outgrows the economy";
    QTest::newRow("3.99 % is not flagged") << "9" << "3.99" << true << "model inputs editable — edits recompute locally";
}

void TestDdmPanel::terminal_legs()
{
    QFETCH(QString, discount);
    QFETCH(QString, terminal);
    QFETCH(bool, valued);
    QFETCH(QString, status);
    auto p = opened();
    fill(*p, {"1", discount, "6", "2", "2", terminal, "15"});
    QCOMPARE(find_named<BoardModel>(p.get(), "schedule")->rowCount(), 4);  // the schedule shows either way
    QCOMPARE(p->status_label()->text(), status);
    // Divergence and the long-run growth warning are results of the model, not failed input, so
    // neither uses the error colour.
    QVERIFY(!shows_error(p->status_label()));
    if (valued) {
        QVERIFY(find_named<QLabel>(p.get(), "calcValue")->text() != QStringLiteral("Value per share —"));
        return;
    }
    // Without a terminal value there is no total and no upside. The explicit years still have a
    // present value, which the split label reports alone.
    QCOMPARE(find_named<QLabel>(p.get(), "calcValue")->text(), QStringLiteral("Value per share —"));
    QCOMPARE(kv(p.get(), "valuation_box", "Terminal value"), QStringLiteral("undefined (g ≥ Re)"));
    QCOMPARE(kv(p.get(), "valuation_box", "Upside"), QStringLiteral("\u2014"));
    QVERIFY(find_named<QLabel>(p.get(), "split_label")->text().startsWith(QStringLiteral("explicit years alone are worth ")));
}

// Fading from 6 to 2 over five years steps by 0.8: 5.2, 4.4, 3.6, 2.8, 2.0, so the last year lands
// on the terminal growth. With no fade the last year stays at 6. Zero is a valid length, whereas
// "inf", "five" and an empty field count as missing inputs and are named in the status.
void TestDdmPanel::stage_lengths_data()
{
    QTest::addColumn<QString>("stage1");
    QTest::addColumn<QString>("fade");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("last_growth");
    QTest::addColumn<QString>("status");
    const QString plain = QStringLiteral("model inputs editable — edits recompute locally");
    QTest::newRow("five fading years") << "0" << "5" << 5 << "2.00" << plain;
    QTest::newRow("five flat years") << "5" << "0" << 5 << "6.00" << plain;
    QTest::newRow("no years at all") << "0" << "0" << 0 << "" << plain;
    QTest::newRow("45 is held at 30") << "45" << "0" << 30 << "6.00" << plain;
    QTest::newRow("2.9 years are two") << "2.9" << "0" << 2 << "6.00" << plain;
    QTest::newRow("non-finite years are none") << "inf" << "0" << 0 << "" << "needs stage-1 years";
    QTest::newRow("unreadable years are named") << "five" << "" << 0 << "" << "needs stage-1 years, fade years";
}

void TestDdmPanel::stage_lengths()
{
    QFETCH(QString, stage1);
    QFETCH(QString, fade);
    QFETCH(int, rows);
    QFETCH(QString, last_growth);
    QFETCH(QString, status);
    auto p = opened();
    fill(*p, {"1", "8", "6", stage1, fade, "2", "15"});
    QCOMPARE(find_named<BoardModel>(p.get(), "schedule")->rowCount(), rows);
    // Guarded because last() must not be called on an empty list.
    if (rows) QCOMPARE(column(*find_named<BoardModel>(p.get(), "schedule"), 1).last(), last_growth);
    QCOMPARE(p->status_label()->text(), status);
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("stage1"), stage1);  // the field keeps the text typed
    if (!rows) QVERIFY(find_named<QLabel>(p.get(), "split_label")->text().isEmpty());
}

// Hands over each answer separately and checks the field it fills, the note it leaves and what
// replaces that note when a later answer lacks the value.
void TestDdmPanel::prefills_and_notes()
{
    auto p = opened();
    QCOMPARE(p->status_label()->text(), QStringLiteral("loading prefills…"));
    const FieldGrid& f = *find_named<FieldGrid>(p.get(), "fields");
    QCOMPARE(f.text("stage1"), QStringLiteral("5"));
    QCOMPARE(f.text("fade"), QStringLiteral("5"));
    QCOMPARE(f.text("terminal"), QStringLiteral("2.00"));

    // Two dividends within the window, complete years only one apart: the 1-year growth.
    const int y = app_clock::today().year();
    // The years are computed from today, so the two older payments are always more than 12 months
    // old and the two recent ones always inside the window.
    Json divs = Json::parse(R"({"currency":"USD","dividends":[]})");
    for (const auto& [ex, adj] : {std::pair<QString, double>{QStringLiteral("%1-03-01").arg(y - 3), 1.0},
                                  {QStringLiteral("%1-03-01").arg(y - 2), 1.05}, {day(-100), 0.6}, {day(-10), 0.6}}) {
        Json r = Json::object();
        r["ex_date"] = ex.toStdString();
        r["amount_adj"] = adj;
        divs["dividends"].push_back(r);
    }
    p->prefill_dividends(divs);
    // Only the two payments of the last 12 months count: 0.6 + 0.6 = 1.2.
    QCOMPARE(f.text("dps"), QStringLiteral("1.2000"));
    // Only its presence is checked: the calendar year in which the payments 10 and 100 days back
    // fall depends on the day of the run.
    QVERIFY(!f.text("growth").isEmpty());
    p->prefill_discount(Json::parse(R"({"outputs":{"cost_of_equity":"0.0912"},"assumptions":{"benchmark":"GSPC",
                                        "sovereign_edition":"Jan 2026"}})"));
    // The stored cost of equity is a fraction, here as decimal text, and the field is in percent:
    // 0.0912 becomes 9.12.
    QCOMPARE(f.text("discount"), QStringLiteral("9.12"));
    QCOMPARE(note_from(*p, QStringLiteral("Re from WACC")), QStringLiteral("Re from WACC (β vs GSPC, ERP Jan 2026)"));
    p->prefill_price(Json::parse(R"({"bars":[{"date":"2026-05-04","close":150.5},{"date":"2026-05-05","close":"151.25"},
                                              {"date":"2026-05-06","close":null}]})"));
    // The latest bar has no close, so the one before it is used; its text "151.25" is read as a
    // number and shown to four decimals.
    QCOMPARE(f.text("price"), QStringLiteral("151.2500"));
    QVERIFY(find_named<QLabel>(p.get(), "calcValue")->text().endsWith(QStringLiteral(" USD")));  // the dividends' currency
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral("Re from WACC (β vs GSPC, ERP Jan 2026)")));

    // Without a benchmark or an edition; without a stored cost of equity; without a close.
    p->prefill_discount(Json::parse(R"({"outputs":{"cost_of_equity":0.08},"assumptions":{}})"));
    // A missing benchmark shows as "?", and a missing edition drops the ERP part altogether.
    QCOMPARE(note_from(*p, QStringLiteral("Re from WACC")), QStringLiteral("Re from WACC (β vs ?)"));
    p->prefill_discount(Json::parse(R"({"outputs":{"cost_of_equity":"x"}})"));
    QVERIFY(shown_notes(*p).contains(QStringLiteral("no CAPM cost of equity stored — enter a discount rate")));
    QVERIFY(note_from(*p, QStringLiteral("Re from WACC")).isNull());  // one note per field
    p->prefill_price(Json::parse(R"({"bars":[{"close":null}]})"));
    QVERIFY(shown_notes(*p).contains(QStringLiteral("no stored close — enter a price to compare")));

    // One dividend row: no stream; typing the inputs still gives a schedule.
    auto q = opened();
    // The currency is taken even though a single row gives no dividend prefill, which is why the
    // value computed from typed inputs below ends in NOK.
    q->prefill_dividends(Json::parse(R"({"dividends":[{"ex_date":"2024-03-01","amount_adj":1}],"currency":"NOK"})"));
    QVERIFY(shown_notes(*q).contains(QStringLiteral("under two paid dividends — DDM needs a stream, enter by hand")));
    QVERIFY(find_named<FieldGrid>(q.get(), "fields")->text("dps").isEmpty());
    QVERIFY(q->status_label()->text().startsWith(QStringLiteral("needs base DPS, cost of equity %, stage-1 growth %")));
    fill(*q, {"1", "8", "6", "5", "5", "2", ""});
    // Five flat and five fading years; the empty price does not stop the schedule.
    QCOMPARE(find_named<BoardModel>(q.get(), "schedule")->rowCount(), 10);
    QVERIFY(find_named<QLabel>(q.get(), "calcValue")->text().endsWith(QStringLiteral(" NOK")));

    // Nothing paid lately, no complete-year growth.
    auto r = opened();
    // Two rows are present, but one is decades old and the other has an unreadable date and no
    // amount, so neither the trailing sum nor the growth can be filled.
    r->prefill_dividends(Json::parse(R"({"dividends":[{"ex_date":"1999-03-01","amount_adj":1},{"ex_date":"19x9"}]})"));
    QVERIFY(shown_notes(*r).contains(QStringLiteral("nothing paid in the last 12 months")));
    QVERIFY(shown_notes(*r).contains(QStringLiteral("no complete-year DPS CAGR — growth is yours")));
}

// The two loads bring different discounts, 9 % and then 8.5 %, and 10 is typed over the second.
// Reset must therefore give 8.50, which shows it restores the latest prefill and neither the older
// one nor the typed value.
void TestDdmPanel::reload_keeps_stages_reset_restores()
{
    auto p = opened();
    p->prefill_discount(Json::parse(R"({"outputs":{"cost_of_equity":0.09}})"));
    fill(*p, {"1", "9", "6", "3", "0", "2.5", "20"});
    QCOMPARE(find_named<BoardModel>(p.get(), "schedule")->rowCount(), 3);

    p->reload();
    // Detached again because reload() starts a new load; the next answer comes from the test.
    p->detach();
    // The prefilled fields wait for their answers; the typed stage values stay.
    QVERIFY(find_named<FieldGrid>(p.get(), "fields")->text("dps").isEmpty());
    QVERIFY(find_named<FieldGrid>(p.get(), "fields")->text("discount").isEmpty());
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("stage1"), QStringLiteral("3"));
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("fade"), QStringLiteral("0"));
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("terminal"), QStringLiteral("2.5"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("loading prefills…"));  // no note of the last load
    p->prefill_discount(Json::parse(R"({"outputs":{"cost_of_equity":0.085}})"));
    type_into(find_named<FieldGrid>(p.get(), "fields")->field("dps"), QStringLiteral("2"));
    type_into(find_named<FieldGrid>(p.get(), "fields")->field("discount"), QStringLiteral("10"));

    // Reset: the defaults and the prefills of the last load.
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reset_button"), Qt::LeftButton);
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("stage1"), QStringLiteral("5"));
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("fade"), QStringLiteral("5"));
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("terminal"), QStringLiteral("2.00"));
    QCOMPARE(find_named<FieldGrid>(p.get(), "fields")->text("discount"), QStringLiteral("8.50"));
    QVERIFY(find_named<FieldGrid>(p.get(), "fields")->text("dps").isEmpty());  // this load brought no dividend prefill
}

void TestDdmPanel::failures_are_notes_in_the_error_colour()
{
    // Against a closed port all three prefills fail, each with its own note.
    DdmPanel p(*api_);
    p.set_context(stock());
    // This panel was not detached, so the macro runs the event loop until all three requests have
    // been answered, for at most ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(answers_->of(p), 3, 10000);
    for (const char* note : {"dividend history unavailable (network: ", "cost of equity unavailable (network: ",
                             "price unavailable (network: "})
        QVERIFY2(!note_from(p, QString::fromUtf8(note)).isNull(), qPrintable(p.status_label()->text()));
    QVERIFY(shows_error(p.status_label()));
    // The fields stay open for hand entry; the failures stay on the status line.
    fill(p, {"1", "8", "6", "2", "2", "2", "15"});
    // Typed inputs give the full schedule of 2 + 2 years, yet a successful computation must not
    // clear the failure notes or their colour.
    QCOMPARE(find_named<BoardModel>(&p, "schedule")->rowCount(), 4);
    QVERIFY(p.status_label()->text().contains(QStringLiteral("price unavailable")));
    QVERIFY(shows_error(p.status_label()));
}

// With no security there is nothing to load: the status gives a usage hint as an error, the title
// is the bare mnemonic and there is no export content at all, as opposed to an empty one.
void TestDdmPanel::missing_symbol()
{
    DdmPanel p(*api_);
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("DDM needs a symbol — try “EQNR:OL DDM”"));
    QVERIFY(shows_error(p.status_label()));
    QCOMPARE(p.display_title(), QStringLiteral("DDM"));
    QCOMPARE(p.export_content(), std::nullopt);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestDdmPanel)
#include "test_ddm_panel.moc"
