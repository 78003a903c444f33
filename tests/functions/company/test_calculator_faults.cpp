// The dividend, cost-of-capital and option calculators against the real stand-in with its
// fault switch on their paths: a 500, a stalled answer, a truncated body and members of the
// wrong types each show on the status line (or read as missing) while the controls keep
// working, and the panel loads normally once the fault is off. Also: a slower, older answer
// never paints over the current choice.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/security_summary.h"
#include "functions/company/bdvd_panel.h"
#include "functions/company/ddm_panel.h"
#include "functions/company/dvd_panel.h"
#include "functions/company/wacc_panel.h"
#include "functions/options/ovml_panel.h"
#include "core/requester.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/board_model.h"
#include "widgets/field_grid.h"

using namespace functions::company;
using functions::options::OvmlPanel;
using Json = nlohmann::ordered_json;

namespace {

bool shows_error(const QLabel* label)
{
    return label->property("tone").toString() == QLatin1String("down") || label->styleSheet().contains(DOWN_RED);
}

void type_into(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// One panel under test: how to build it, when its load has been answered (every request of
// it back, as `answers` counts them), whether it shows stored data, and a control to work
// while the fault holds.
struct Case {
    // Returns a panel made with new; the caller takes ownership.
    std::function<Panel*(ApiClient&)> make;
    std::function<bool(Panel&)> answered;
    // For the calculators this looks at a field or a schedule that typed input can fill as well,
    // so after use_controls it has to be read together with answered.
    std::function<bool(Panel&)> loaded;
    // The checks inside only return from this function when they fail, so the caller has to look
    // at QTest::currentTestFailed() afterwards.
    std::function<void(Panel&)> use_controls;
};

// The returned functions keep a reference to answers, which therefore has to outlive the Case. The
// number compared with answers.of() is how many requests one load of that panel makes: two for
// BDVD, one for WACC, three for DDM and one for OVML. DVD is judged by its status text instead.
Case case_of(const QString& mnemonic, const LoadAnswers& answers)
{
    if (mnemonic == QLatin1String("DVD"))
        return {[](ApiClient& a) { return new DvdPanel(a); },
                [](Panel& p) { return p.status_label()->text() != QStringLiteral("loading\u2026"); },
                [](Panel& p) { return find_named<DvdModel>(&p, "model")->rowCount() > 0; },
                [](Panel& p) {
                    auto& d = static_cast<DvdPanel&>(p);
                    // Switching to the yearly view must work without any dividends loaded; the
                    // second switch puts the view back for the load that follows.
                    find_named<QComboBox>(&d, "view_box")->setCurrentText(QStringLiteral("yearly"));
                    QVERIFY(find_named<DvdModel>(&d, "model")->yearly());
                    find_named<QComboBox>(&d, "view_box")->setCurrentText(QStringLiteral("history"));
                }};
    if (mnemonic == QLatin1String("BDVD"))
        return {[](ApiClient& a) { return new BdvdPanel(a); },
                [&answers](Panel& p) { return answers.of(p) == 2; },
                [](Panel& p) { return !find_named<FieldGrid>(&p, "fields")->text(BdvdPanel::DPS).isEmpty(); },
                [](Panel& p) {
                    auto& b = static_cast<BdvdPanel&>(p);
                    find_named<FieldGrid>(&b, "fields")->set_text(BdvdPanel::DPS, QStringLiteral("1"));
                    find_named<FieldGrid>(&b, "fields")->set_text(BdvdPanel::GROWTH, QStringLiteral("2"));
                    find_named<FieldGrid>(&b, "fields")->set_text(BdvdPanel::PAYMENTS, QStringLiteral("1"));
                    // The last field is typed and not set, so that the panel recomputes; a horizon
                    // of 3 must give three rows whatever the prefills did.
                    type_into(find_named<FieldGrid>(&b, "fields")->field(BdvdPanel::YEARS), QStringLiteral("3"));
                    QCOMPARE(find_named<BdvdModel>(&b, "model")->rowCount(), 3);
                }};
    if (mnemonic == QLatin1String("WACC"))
        return {[](ApiClient& a) { return new WaccPanel(a); },
                [&answers](Panel& p) { return answers.of(p) == 1; },
                [](Panel& p) { return !find_named<FieldGrid>(&p, "fields")->text(QStringLiteral("beta")).isEmpty(); },
                [](Panel& p) {
                    auto& w = static_cast<WaccPanel&>(p);
                    // Seven values go in by the order of FIELDS() and the eighth is typed into the
                    // debt field. Equity costs 4 + 1 × 4.5 = 8.5% and weighs 800 / 1000; debt
                    // costs 5 × (1 − 0.22) = 3.9% and weighs 200 / 1000. Together 6.8 + 0.78 =
                    // 7.58%. A change in the order of FIELDS() would put these values into the
                    // wrong fields.
                    const QStringList values{"1", "4", "4.5", "0", "5", "22", "800", "200"};
                    for (int i = 0; i < 7; ++i) find_named<FieldGrid>(&w, "fields")->set_text(WaccPanel::FIELDS()[i].key, values[i]);
                    type_into(find_named<FieldGrid>(&w, "fields")->field(QStringLiteral("debt")), values[7]);
                    QCOMPARE(find_named<QLabel>(&w, "calcValue")->text(), QStringLiteral("WACC 7.58%"));
                }};
    if (mnemonic == QLatin1String("DDM"))
        return {[](ApiClient& a) { return new DdmPanel(a); },
                [&answers](Panel& p) { return answers.of(p) == 3; },
                [](Panel& p) { return find_named<BoardModel>(&p, "schedule")->rowCount() > 0; },
                [](Panel& p) {
                    auto& d = static_cast<DdmPanel&>(p);
                    // The dividend of 1 grows by 6% for two years (1.06, 1.1236), then by 4% and
                    // 2% as the growth fades (1.1685, 1.1919), and by 2% from there on. Discounted
                    // at 8%, the four dividends are worth 3.75 and the terminal value 1.1919 ×
                    // 1.02 / 0.06 is worth 14.89, together 18.64. The price of 15 has no part in
                    // that sum.
                    const QStringList values{"1", "8", "6", "2", "2", "2", "15"};
                    for (int i = 0; i < 6; ++i) find_named<FieldGrid>(&d, "fields")->set_text(DdmPanel::FIELDS()[i].key, values[i]);
                    type_into(find_named<FieldGrid>(&d, "fields")->field(QStringLiteral("price")), values[6]);
                    QCOMPARE(find_named<QLabel>(&d, "calcValue")->text(), QStringLiteral("Value per share 18.64"));
                }};
    // Anything not matched above ends up here, so a new mnemonic in faults_data() needs its own
    // branch or it would test OVML again.
    return {[](ApiClient& a) { return new OvmlPanel(a); },
            [&answers](Panel& p) { return answers.of(p) == 1; },
            [](Panel& p) { return !find_named<FieldGrid>(&p, "fields")->text(OvmlPanel::SPOT).isEmpty(); },
            [](Panel& p) {
                auto& o = static_cast<OvmlPanel&>(p);
                find_named<FieldGrid>(&o, "fields")->set_text(OvmlPanel::SPOT, QStringLiteral("100"));
                find_named<FieldGrid>(&o, "fields")->set_text(OvmlPanel::STRIKE, QStringLiteral("100"));
                type_into(find_named<FieldGrid>(&o, "fields")->field(OvmlPanel::EXPIRY), QStringLiteral("30"));
                // Only spot, strike and expiry are set, so the expected 3.0211 also depends on the
                // panel's starting values for its other inputs.
                QVERIFY(find_named<QLabel>(&o, "calcValue")->text().startsWith(QStringLiteral("3.0211")));
            }};
}

}  // namespace

class TestCalculatorFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test runs this after each test function and each data row, so a row that fails early
    // cannot leave its fault switched on for the next one.
    void cleanup();
    void faults_data();
    void faults();
    void older_answer_never_paints_over();

private:
    SecuritySummary security(const QString& ticker, const QString& exchange);
    // With the default arguments neither stall_ms nor count is sent: the server then picks the
    // length of the stall, and the fault is expected to hold until it is deleted.
    bool fault(const QString& prefix, const QString& kind, int stall_ms = 0, int count = -1);

    // Members are destroyed in reverse order, so the answer counter goes before the client it is
    // built on, and the server is the last of the three to go.
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<LoadAnswers> answers_;
    QString token_;
};

void TestCalculatorFaults::initTestCase()
{
    init_theme();
    // The switch provides the /test/faults route, which fault() and cleanup() depend on.
    server_ = std::make_unique<ServerProcess>(QStringList{QStringLiteral("--test-routes")});
    QVERIFY(server_->start());
    token_ = server_->demo_token();
    api_ = std::make_unique<ApiClient>(server_->base_url(), token_);
    // Short timeouts turn a stalled request into the expected timeout message well within the ten
    // seconds that the tests wait.
    api_->set_timeouts_for_testing(2.0, 1.0);
    answers_ = std::make_unique<LoadAnswers>(*api_);
}

void TestCalculatorFaults::cleanup() { QCOMPARE(server_->call("DELETE", QStringLiteral("/test/faults")).status, 204); }

// Looks the listing up on the server, so no test has to know its id. When nothing matches, the
// result has no id, and callers check for that before they build a path from it.
SecuritySummary TestCalculatorFaults::security(const QString& ticker, const QString& exchange)
{
    const auto r = server_->call("GET", QStringLiteral("/v1/securities?q=%1&exchange=%2").arg(ticker, exchange), {}, token_);
    // Parsing without exceptions turns a malformed body into a discarded value, which has nothing
    // to loop over and so ends in the empty result.
    const Json body = Json::parse(r.body.toStdString(), nullptr, false);
    // Accepts either a bare array or an object with a results member. The member is tested first
    // because reading a missing key from a const object is not allowed.
    const Json& list = body.is_object() && body.contains("results") ? body["results"] : body;
    // A search may return more than the listing asked for, so ticker and exchange both have to
    // match exactly.
    for (const Json& s : list)
        if (s["ticker"] == ticker.toStdString() && s["exchange"] == exchange.toStdString()) return SecuritySummary(s);
    return SecuritySummary();
}

// Puts a fault on the paths that begin with prefix and returns true only if the server confirms it
// with 201; callers verify this, since a fault that was not set would make the test meaningless.
bool TestCalculatorFaults::fault(const QString& prefix, const QString& kind, int stall_ms, int count)
{
    Json body = Json::object();
    body["prefix"] = prefix.toStdString();
    body["kind"] = kind.toStdString();
    if (stall_ms > 0) body["stall_ms"] = stall_ms;
    if (count > 0) body["count"] = count;
    return server_->call("POST", QStringLiteral("/test/faults"), QByteArray::fromStdString(body.dump())).status == 201;
}

void TestCalculatorFaults::faults_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");  // how the status line begins, or empty for no error
    for (const char* m : {"DVD", "BDVD", "WACC", "DDM", "OVML"}) {
        const QString name = QString::fromLatin1(m);
        // DVD shows the bare error, so its prefix is empty. DDM is empty for another reason: its
        // message sits among other notes, and faults() adds the wording and searches for it
        // anywhere in the text.
        const QString prefix = name == QLatin1String("DVD")    ? QString()
                               : name == QLatin1String("BDVD") ? QStringLiteral("dividend prefill unavailable (")
                               : name == QLatin1String("WACC") ? QStringLiteral("prefills unavailable (")
                               : name == QLatin1String("OVML") ? QStringLiteral("spot prefill unavailable (")
                                                               : QString();
        QTest::addRow("%s 500", m) << name << "500" << prefix + QStringLiteral("500: injected fault");
        QTest::addRow("%s stall", m) << name << "stall" << prefix + QStringLiteral("network: timeout on /v1/securities/");
        QTest::addRow("%s truncate", m) << name << "truncate" << prefix + QStringLiteral("network: invalid JSON from /v1/securities/");
        // Members of the wrong type read as missing values, so no particular status text is
        // expected here.
        QTest::addRow("%s wrong types", m) << name << "wrong_types" << QString();
    }
}

void TestCalculatorFaults::faults()
{
    QFETCH(QString, mnemonic);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    const SecuritySummary aapl = security(QStringLiteral("AAPL"), QStringLiteral("US"));
    QVERIFY(aapl.id());
    const Case c = case_of(mnemonic, *answers_);
    // The closing slash limits the fault to paths below this one security; the search that
    // security() uses is not affected.
    QVERIFY(fault(QStringLiteral("/v1/securities/%1/").arg(*aapl.id()), kind));

    std::unique_ptr<Panel> panel(c.make(*api_));
    panel->resize(1200, 800);
    panel->show();
    panel->set_context(aapl);
    QTRY_VERIFY_WITH_TIMEOUT(c.answered(*panel), 10000);
    const QString shown = panel->status_label()->text();
    if (!status.isEmpty()) {
        // DDM names each failed prefill in its notes.
        if (mnemonic == QLatin1String("DDM"))
            QVERIFY2(shown.contains(QStringLiteral("dividend history unavailable (") + status), qPrintable(shown));
        else
            QVERIFY2(shown.startsWith(status), qPrintable(shown));
        QVERIFY(shows_error(panel->status_label()));
    }
    // With wrong types some members may still be usable, so the panel may or may not count as
    // loaded; after the other three faults it must not.
    QVERIFY(!c.loaded(*panel) || kind == QLatin1String("wrong_types"));
    c.use_controls(*panel);
    // Stops here if a check in use_controls failed, since that failure did not leave this function
    // by itself.
    if (QTest::currentTestFailed()) return;
    if (!status.isEmpty()) QVERIFY2(shows_error(panel->status_label()), "the failure stays until the next load");

    // Fault off: the next load fills the panel from the stand-in.
    QCOMPARE(server_->call("DELETE", QStringLiteral("/test/faults")).status, 204);
    panel->reload();
    // Both conditions are needed: the values typed by use_controls can already make a calculator
    // look loaded before the new answers are in.
    QTRY_VERIFY_WITH_TIMEOUT(c.answered(*panel) && c.loaded(*panel), 10000);
    QVERIFY2(!shows_error(panel->status_label()), qPrintable(panel->status_label()->text()));
    QVERIFY(!panel->status_label()->text().contains(QStringLiteral("unavailable")));
}

void TestCalculatorFaults::older_answer_never_paints_over()
{
    const SecuritySummary eqnr = security(QStringLiteral("EQNR"), QStringLiteral("OL"));
    QVERIFY(eqnr.id());
    DvdPanel p(*api_);
    p.set_context(eqnr);
    // Waits for the dividends first, so the fault set next can only catch a request for the
    // closing price.
    QTRY_VERIFY_WITH_TIMEOUT(p.status_label()->text().endsWith(QLatin1String("adj in NOK")), 10000);  // the dividends

    // The first cost-close request is held back; the user picks another day meanwhile.
    const QString eod = QStringLiteral("/v1/securities/%1/eod").arg(*eqnr.id());
    // A count of 1 holds back only the first request, by 600 ms. The request for the later day
    // goes straight through and overtakes it, which is the order this test needs.
    QVERIFY(fault(eod, QStringLiteral("stall"), 600, 1));
    const int before = p.generation();
    find_named<QCheckBox>(&p, "yoc_box")->setChecked(true);
    // Each change of the cost controls begins a new generation, which is how the two requests are
    // told apart.
    QCOMPARE(p.generation(), before + 1);
    const QDate later = app_clock::today().addMonths(-3);
    find_named<QDateEdit>(&p, "cost_date_edit")->setDate(later);
    QCOMPARE(p.generation(), before + 2);
    QTRY_VERIFY_WITH_TIMEOUT(p.cost_close().has_value(), 10000);
    const double current = *p.cost_close();

    // A probe held back longer than the first answer: once it is back, so is that answer.
    QVERIFY(fault(QStringLiteral("/v1/meta"), QStringLiteral("stall"), 1500, 1));
    RequesterId probe(QStringLiteral("test:"));
    bool back = false;
    // Success and failure both end the wait, as only the time matters. The callbacks refer to a
    // local variable, so the function has to stay until one of them has run.
    api_->get(probe, QStringLiteral("/v1/meta"), [&](const Json&) { back = true; }, [&](const ApiError&) { back = true; });
    QTRY_VERIFY_WITH_TIMEOUT(back, 10000);
    QCOMPARE(*p.cost_close(), current);
    QVERIFY(find_named<QLabel>(&p, "summary_label")->text().contains(later.toString(Qt::ISODate)));

    // The close is that of the first trading day on or after the chosen one.
    const auto r = server_->call("GET", eod + QStringLiteral("?adjusted=split&from=") + later.toString(Qt::ISODate), {}, token_);
    const Json bars = Json::parse(r.body.toStdString());
    QCOMPARE(current, to_float(bars["bars"][0]["close"]).value_or(-1.0));
}

QTEST_MAIN(TestCalculatorFaults)
#include "test_calculator_faults.moc"
