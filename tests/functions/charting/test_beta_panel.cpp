// BETA against the real stand-in: the benchmark picker (market default first, an index named
// by two markets offered once), the fit against the market's benchmark and a chosen one, the
// window and frequency that refetch, the rail's texts for the edge cases of the fit, the
// missing symbol, the route's refusals and the error paths through the fault switch.
#include <QtTest>

#include <QComboBox>
#include <QLabel>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/charting/beta_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/shown_pairs.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"

using namespace functions::charting;
using Json = nlohmann::ordered_json;

namespace {

// The value label of the rail line whose key reads `key` ("Beta", "Agrees", "Currency", …).
QLabel* rail_value(const BetaPanel* beta, const QString& key)
{
    // The whole key text has to match and the first hit wins; without such a line the result is
    // nullptr.
    for (const auto& [k, v] : shown_pairs(beta))
        if (k->text() == key) return v;
    return nullptr;
}

}  // namespace

// The tests share one fixture and its server. Each opens its own panel, so the picks made in one
// do not reach the next, and faults are cleared after every test.
class TestBetaPanel : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes QtTest skip the tests that follow, so they can take a running server
    // for granted.
    void initTestCase() { QVERIFY(fx_.start()); }
    // QtTest calls this after each test and each data row, failed ones included, so a fault
    // switched on by a row that stopped early does not leak into the next.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void rail_texts_data();
    void rail_texts();
    void benchmark_list_offers_an_index_once();
    void fit_against_the_market_default();
    void chosen_benchmark_window_and_frequency();
    void clamped_and_cross_currency_answer();
    void missing_symbol();
    void route_refuses_bad_input_data();
    void route_refuses_bad_input();
    void server_faults_data();
    void server_faults();
    void grabs();

private:
    PanelFixture fx_;
};

void TestBetaPanel::rail_texts_data()
{
    // QVariant columns, because an invalid QVariant can stand for a number the answer does not
    // have.
    QTest::addColumn<QVariant>("beta");
    QTest::addColumn<QVariant>("se");
    QTest::addColumn<QString>("se_text");
    // The mark follows the ratio of beta to its error: 1.0 / 0.52 = 1.92 stays below 1.96, while
    // 1.0 / 0.51 = 1.961 in the next row is just above it.
    QTest::newRow("t below 1.96") << QVariant(1.0) << QVariant(0.52) << "0.520  (β ~ 0)";
    QTest::newRow("t above 1.96") << QVariant(1.0) << QVariant(0.51) << "0.510  (β ≠ 0)";
    // A zero error gives no ratio to judge, so the text stops after the number.
    QTest::newRow("zero error") << QVariant(1.0) << QVariant(0.0) << "0.000";
    // Without a beta the error is still shown, only without a mark.
    QTest::newRow("no beta") << QVariant() << QVariant(0.2) << "0.200";
    QTest::newRow("no error") << QVariant(1.0) << QVariant() << "—";
}

void TestBetaPanel::rail_texts()
{
    QFETCH(QVariant, beta);
    QFETCH(QVariant, se);
    QFETCH(QString, se_text);
    // Turns an invalid QVariant into an empty optional, the form in which the text functions take
    // a missing number.
    const auto opt = [](const QVariant& v) { return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt; };
    QCOMPARE(stderr_text(opt(beta), opt(se)), se_text);
    // The checks from here on do not use the row's data; they simply run again with every row.
    QCOMPARE(fmt_beta(1.0417), QStringLiteral("+1.042"));
    QCOMPARE(fmt_beta(std::nullopt), QStringLiteral("—"));
    // The clamp is named as the reason although the two values differ as well.
    QCOMPARE(agrees_text(-0.4, 0.0, true), QStringLiteral("no — clamped"));
    // A gap of 0.3 counts as another basis, while the gap of 0.04 on the next line still counts as
    // agreement.
    QCOMPARE(agrees_text(1.2, 0.9, false), QStringLiteral("no — other basis"));
    QCOMPARE(agrees_text(1.0, 1.04, false), QStringLiteral("yes"));
    QCOMPARE(agrees_text(std::nullopt, 1.0, false), QStringLiteral("—"));
}

void TestBetaPanel::benchmark_list_offers_an_index_once()
{
    // One index under two markets, one null id and one id that is text without a number.
    const Json answer = Json::parse(R"({"markets":[{"market":"OL","code":"OSEBX","security_id":9004},
        {"market":"OSE","code":"OSEBX","security_id":9004},{"market":"HK","code":"HSI","security_id":null},
        {"market":"US","code":"GSPC","security_id":"not a number"}]})");
    // Reading keeps both OSEBX entries, which is why the size is 2. Offering the index once is
    // left to the picker, checked below on its labels.
    const QList<BenchmarkEntry> entries = read_benchmarks(answer);
    QCOMPARE(entries.size(), 2);  // the null and unreadable ids left out

    auto beta = fx_.open<BetaPanel>(QStringLiteral("EQNR:OL"), {.args = {}, .size = {1400, 860}});
    // The panel loads asynchronously; the picker is looked at only after the first answer is in.
    QTRY_VERIFY_WITH_TIMEOUT(beta->answer().has_value(), 15000);
    QCOMPARE(find_named<QComboBox>(beta.get(), "benchmark_box")->itemText(0), BetaPanel::MARKET_DEFAULT);
    QCOMPARE(find_named<QComboBox>(beta.get(), "benchmark_box")->currentIndex(), 0);
    QStringList labels;
    for (int i = 0; i < find_named<QComboBox>(beta.get(), "benchmark_box")->count(); ++i) labels << find_named<QComboBox>(beta.get(), "benchmark_box")->itemText(i);
    QVERIFY2(labels.contains(QStringLiteral("OSEBX (OL)")), qPrintable(labels.join(QLatin1Char('|'))));
    QVERIFY(!labels.contains(QStringLiteral("HSI (HK)")));
    // removeDuplicates returns how many entries it took out, so 0 proves that no label is offered
    // twice.
    QCOMPARE(labels.removeDuplicates(), 0);
}

void TestBetaPanel::fit_against_the_market_default()
{
    auto beta = fx_.open<BetaPanel>(QStringLiteral("AAPL"), {.args = {}, .size = {1400, 860}});
    QTRY_VERIFY_WITH_TIMEOUT(beta->answer().has_value(), 15000);
    const BetaPayload& p = *beta->answer();
    // The checks below read the fit, so its presence is settled first.
    QVERIFY(p.fit && !p.points.empty() && !p.rolling.empty());
    QCOMPARE(p.window, QStringLiteral("5Y"));
    QCOMPARE(p.frequency, QStringLiteral("weekly"));
    QVERIFY2(beta->status_label()->text().startsWith(QStringLiteral("β ")), qPrintable(beta->status_label()->text()));
    QVERIFY(beta->status_label()->text().endsWith(QStringLiteral(" · vs ^GSPC · 5Y weekly")) ||
            beta->status_label()->text().contains(QStringLiteral(" · vs ")));
    QVERIFY(!PanelFixture::error_coloured(beta->status_label()));
    QVERIFY(!find_named<SectionBox>(beta.get(), "scatter_block")->isHidden() && !find_named<SectionBox>(beta.get(), "rolling_block")->isHidden());
    QCOMPARE(find_named<MultiLineChart>(beta.get(), "scatter")->series_count(), 2);  // the dots and the fitted line
    QCOMPARE(find_named<MultiLineChart>(beta.get(), "rolling_chart")->series_count(), 2);  // rolling and the full-window level
    QCOMPARE(rail_value(beta.get(), QStringLiteral("Beta"))->text(), fmt_beta(p.fit->beta));
    QCOMPARE(rail_value(beta.get(), QStringLiteral("Currency"))->text(), QStringLiteral("USD"));
    QCOMPARE(rail_value(beta.get(), QStringLiteral("Clamp"))->text(), QStringLiteral("[0, 3]"));

    // A panel without an export gives an empty text here, which then fails the header check.
    const QString csv = beta->export_content().value_or(QString());
    QVERIFY(csv.startsWith(QStringLiteral("date,benchmark_return,security_return")));
    // A header and one line per point hold at least as many line breaks as there are points,
    // whether or not the last line ends with one.
    QCOMPARE(csv.count(QLatin1Char('\n')) >= int(p.points.size()), true);
}

void TestBetaPanel::chosen_benchmark_window_and_frequency()
{
    auto beta = fx_.open<BetaPanel>(QStringLiteral("EQNR:OL"), {.args = {}, .size = {1400, 860}});
    QTRY_VERIFY_WITH_TIMEOUT(beta->answer().has_value(), 15000);
    const int gspc = find_named<QComboBox>(beta.get(), "benchmark_box")->findText(QStringLiteral("GSPC (US)"));
    // findText gives -1 for a missing label and entry 0 is the market default, so only an index
    // above 0 is a real pick.
    QVERIFY(gspc > 0);
    find_named<QComboBox>(beta.get(), "benchmark_box")->setCurrentIndex(gspc);
    // An answer is already held from the first load, so the wait looks for the new one by its
    // source and not by has_value.
    QTRY_VERIFY_WITH_TIMEOUT(beta->answer()->benchmark_source == QLatin1String("chosen"), 15000);
    // NOK against a dollar index: both currencies in amber, and the status line says so.
    QCOMPARE(rail_value(beta.get(), QStringLiteral("Currency"))->text(), QStringLiteral("NOK / USD"));
    // The rail keeps a value's colour as a property of its label, so it can be compared without
    // painting.
    QCOMPARE(rail_value(beta.get(), QStringLiteral("Currency"))->property(KV_COLOUR_PROPERTY).toString(), AMBER);
    QVERIFY(beta->status_label()->text().contains(QStringLiteral("cross-currency")));

    // The window and the frequency are changed one after the other, each waited for, so that every
    // change is seen to bring its own answer.
    find_labelled<ElidedButton>(beta.get(), "window_group", QStringLiteral("1Y"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(beta->answer()->window, QStringLiteral("1Y"), 15000);
    find_named<QComboBox>(beta.get(), "frequency_box")->setCurrentText(QStringLiteral("daily"));
    QTRY_COMPARE_WITH_TIMEOUT(beta->answer()->frequency, QStringLiteral("daily"), 15000);
    QCOMPARE(beta->answer()->benchmark_source, QStringLiteral("chosen"));  // the choice stays
    beta->reload();
    QTRY_VERIFY_WITH_TIMEOUT(beta->status_label()->text().endsWith(QStringLiteral("1Y daily")), 15000);
    // The reload keeps the picked entry as well as the window and frequency.
    QCOMPARE(find_named<QComboBox>(beta.get(), "benchmark_box")->currentIndex(), gspc);
}

void TestBetaPanel::clamped_and_cross_currency_answer()
{
    // An answer as the wire could carry it: a negative beta whose stored metric sits on the floor.
    const BetaPayload p = read_beta(Json::parse(R"({"points":[{"date":"2026-01-02","x":"0.01","y":-0.004}],
        "fit":{"beta":-0.4,"r2":"0.05","stderr":0.2,"obs":"1"},"rolling":[{"date":"2026-01-02","value":null}],
        "stored":{"beta":0,"window":"5Y","frequency":"weekly","clamp":[0,3],"at_clamp":true},
        "benchmark":{"symbol":"^GSPC","currency":"USD"},"security":{"currency":"NOK"},"obs":1,"notes":[]})"));
    QVERIFY(p.fit && p.at_clamp);
    // The wire may carry numbers as text: "0.05" is read as 0.05.
    QCOMPARE(*p.fit->r2, 0.05);
    QCOMPARE(agrees_text(p.fit->beta, p.stored_beta, p.at_clamp), QStringLiteral("no — clamped"));
    QCOMPARE(p.rolling.size(), std::size_t(1));
    // A rolling row with a null value is kept with its date and an empty value, not dropped.
    QVERIFY(!p.rolling.front().second);
    // A fit without a readable beta is no fit.
    QVERIFY(!read_beta(Json::parse(R"({"fit":{"beta":"x","r2":0.1,"obs":3}})")).fit);
    // 1e999 is beyond a double, so it counts as unreadable just like the text "x" above.
    QVERIFY(!read_beta(Json::parse(R"({"fit":{"beta":"1e999","r2":0.1,"obs":3}})")).fit);
    QVERIFY(p.error.isEmpty());
    // The observation count decides whether an answer is well formed; without a readable one the
    // payload carries an error text.
    QVERIFY(!read_beta(Json::parse(R"({"obs":"not a number"})")).error.isEmpty());
}

void TestBetaPanel::missing_symbol()
{
    auto beta = fx_.open<BetaPanel>(QString(), {.args = {}, .size = {1200, 700}});
    // Checked without waiting: the message is there as soon as the panel has been opened without a
    // symbol.
    QCOMPARE(beta->status_label()->text(), QStringLiteral("BETA needs a symbol"));
    QVERIFY(PanelFixture::error_coloured(beta->status_label()));
    QVERIFY(!beta->answer());
}

void TestBetaPanel::route_refuses_bad_input_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    // 422 is expected for a parameter that is absent or not accepted, and 404 for a well-formed id
    // that matches no security.
    QTest::newRow("no security") << "window=1Y" << 422;
    QTest::newRow("window") << "security_id=1001&window=3M" << 422;
    QTest::newRow("frequency") << "security_id=1001&frequency=monthly" << 422;
    QTest::newRow("benchmark not a number") << "security_id=1001&benchmark_id=x" << 422;
    QTest::newRow("unknown security") << "security_id=999999" << 404;
}

void TestBetaPanel::route_refuses_bad_input()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QueryParams params;
    // Splits at the first "=" only, so a value containing another one would stay whole.
    for (const QString& kv : query.split(QLatin1Char('&')))
        params.push_back({kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1)});
    // Only lends its identity to the request; it is not shown and gets no symbol.
    BetaPanel requester(fx_.api());
    std::optional<ApiError> failure;
    bool answered = false;
    // A success is recorded too, so a query accepted by mistake ends the wait at once and fails on
    // the check of failure, instead of running into the timeout.
    fx_.api().get(requester, QStringLiteral("/v1/stats/beta"), params, [&](const Json&) { answered = true; },
                  [&](const ApiError& e) { failure = e; });
    QTRY_VERIFY_WITH_TIMEOUT(failure || answered, 15000);
    QVERIFY(failure);
    QCOMPARE(failure->status, std::optional<int>(status));
}

void TestBetaPanel::server_faults_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("status");
    // The shared fault rows take only what is specific to this panel: its own message for an
    // answer of wrong types, and the path.
    add_fault_rows<QByteArray>("",
                               {.wrong_types = "malformed beta answer: no observation count",
                                .path = "/v1/stats/beta"});
}

void TestBetaPanel::server_faults()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, status);
    // A client of its own, so the short timeouts do not touch the fixture's. They end a stalled
    // request well inside the 15 seconds waited below.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    BetaPanel beta(api);
    beta.resize(1300, 800);
    beta.show();
    beta.set_context(*fx_.security(QStringLiteral("AAPL")));
    // A good answer first, so that the fault strikes a refetch of a panel already showing data.
    QTRY_VERIFY_WITH_TIMEOUT(beta.answer().has_value(), 15000);

    // The fault has to be in place before the click, which sends the request that meets it.
    QVERIFY(fx_.fault(QStringLiteral("/v1/stats/beta"), QString::fromLatin1(kind)));
    find_labelled<ElidedButton>(&beta, "window_group", QStringLiteral("3Y"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(beta.status_label()->text().startsWith(status), 15000);
    QVERIFY(PanelFixture::error_coloured(beta.status_label()));
    // The controls stay enabled after a failure; they are the user's way to ask again.
    QVERIFY(find_labelled<ElidedButton>(&beta, "window_group", QStringLiteral("1Y"))->isEnabled() && find_named<QComboBox>(&beta, "benchmark_box")->isEnabled());

    // With the fault gone, another window recovers the panel: a new status text, no longer in the
    // error look.
    QVERIFY(fx_.clear_faults());
    find_labelled<ElidedButton>(&beta, "window_group", QStringLiteral("1Y"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(beta.status_label()->text().endsWith(QStringLiteral("1Y weekly")), 15000);
    QVERIFY(!PanelFixture::error_coloured(beta.status_label()));
}

void TestBetaPanel::grabs()
{
    auto beta = fx_.open<BetaPanel>(QStringLiteral("AAPL"), {.args = {}, .size = {1400, 860}});
    // The grab waits for the answer and for painting, or the image could show a panel still
    // loading.
    QVERIFY(fx_.wait_painted(*beta, [&] { return beta->answer().has_value(); }));
    QVERIFY(fx_.grab_to_artifact(*beta, QStringLiteral("beta_aapl")));
}

// The panels are widgets and need a full QApplication, hence not the guiless main.
QTEST_MAIN(TestBetaPanel)
#include "test_beta_panel.moc"
