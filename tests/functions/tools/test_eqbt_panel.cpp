// EQBT against the real stand-in: nothing is asked for until a run; a form that lacks what its
// mode needs is refused with its reason; the basket's legs are checked, resolved and capped;
// the body carries what the form holds (dates only in the ISO shape, every timing number); a
// basket, a timing and a factor run drawn with their statistics, holdings and assumptions;
// only the newest of two runs drawn; the choices refilled when the server's metadata comes;
// and the server's faults on the run.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/tools/eqbt_panel.h"
#include "support/client/api_probe.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/multi_line_chart.h"

using namespace functions::tools;
using Json = nlohmann::ordered_json;

namespace {

// Starts the lookup by hand, since setText() does not count as finished editing. It returns before
// the answer is there, so callers wait on resolved() next.
void resolve(ResolvedEdit* edit, const QString& text)
{
    edit->field()->setText(text);
    edit->resolve();
}

bool resolved(ResolvedEdit* edit) { return edit->resolved().has_value(); }

}  // namespace

// One fixture serves all the tests, and the metadata is fetched once and kept. Tests that need a
// client in a particular state, without metadata or with short timeouts, make their own against
// the same server.
class TestEqbtPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Has to come first: the server and the token used in the next line exist once the fixture
        // has started.
        QVERIFY(fx_.start());
        // The metadata is fetched with a plain call, not through the client, so that the JSON can
        // be kept and later given to other clients, whole or cut down.
        const ServerProcess::Reply meta = fx_.server().call("GET", QStringLiteral("/v1/meta"), {}, fx_.token());
        QCOMPARE(meta.status, 200);
        meta_ = Json::parse(meta.body.toStdString());
        fx_.api().set_meta(meta_);
    }
    // A test that fails returns early and may leave a fault set, so whatever is left is removed at
    // the end.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void a_form_lacking_its_mode_is_refused_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("status");
        QTest::newRow("basket") << "basket" << "add at least one leg";
        QTest::newRow("timing") << "timing" << "timing needs a resolved symbol";
        QTest::newRow("factor") << "factor" << "factor needs a resolved index";
    }

    void a_form_lacking_its_mode_is_refused()
    {
        QFETCH(QString, mode);
        QFETCH(QString, status);
        auto p = fx_.open<EqbtPanel>(QString(), {.args = {}, .size = {1300, 800}});
        // A reload with no run behind it has nothing to repeat and must not send a request; the
        // count at the end covers this too.
        p->reload();
        find_named<QComboBox>(p.get(), "eqbtMode")->setCurrentText(mode);
        QCOMPARE(p->display_title(), QStringLiteral("EQBT ") + mode);
        find_named<QPushButton>(p.get(), "eqbtRun")->click();
        // Compared at once, without waiting, because the form is refused locally before anything
        // is sent.
        QCOMPARE(p->status_label()->text(), status);
        QVERIFY(PanelFixture::error_coloured(p->status_label()));
        // Opening, reloading and the refused run sent nothing.
        QVERIFY(probe_answered(fx_.api()));
        // The count is taken on the shared server, and Qt Test runs slots in the order they are
        // declared. This test therefore has to stay ahead of those that really run a backtest.
        QCOMPARE(fx_.server().answered("POST", "/v1/backtest"), 0);
    }

    void basket_legs_are_checked_and_capped()
    {
        auto p = fx_.open<EqbtPanel>(QString(), {.args = {}, .size = {1300, 800}});
        // The weight is wrong here and the symbol is fine; the second attempt turns this round
        // with a valid weight and a symbol of blanks, so each condition is tested on its own.
        find_named<QLineEdit>(p.get(), "leg_weight_field")->setText(QStringLiteral("0"));
        find_named<QLineEdit>(p.get(), "eqbtLegSymbol")->setText(QStringLiteral("EQNR:OL"));
        p->add_leg();
        QCOMPARE(p->status_label()->text(), QStringLiteral("leg needs a symbol and a weight > 0"));
        find_named<QLineEdit>(p.get(), "leg_weight_field")->setText(QStringLiteral("0.5"));
        find_named<QLineEdit>(p.get(), "eqbtLegSymbol")->setText(QStringLiteral("  "));
        p->add_leg();
        QCOMPARE(p->status_label()->text(), QStringLiteral("leg needs a symbol and a weight > 0"));
        // The same security may come twice; each entry names it with its weight.
        for (int i = 0; i < 30; ++i) {
            // The 30 legs are added without waiting for their lookups, so up to 30 are under way
            // at once. The first is a different security from the rest, which makes its place in
            // the list checkable afterwards.
            find_named<QLineEdit>(p.get(), "eqbtLegSymbol")->setText(i == 0 ? QStringLiteral("eqnr:ol") : QStringLiteral("AAPL"));
            p->add_leg();
        }
        // Adding a leg clears the symbol field straight away, before the lookup has been answered,
        // so the next symbol can be typed.
        QCOMPARE(find_named<QLineEdit>(p.get(), "eqbtLegSymbol")->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(find_named<QListWidget>(p.get(), "eqbtLegs")->count(), 30, 15000);
        // The entry shows the resolved symbol, EQNR.OL, and not the text typed, eqnr:ol.
        QCOMPARE(find_named<QListWidget>(p.get(), "eqbtLegs")->item(0)->text(), QStringLiteral("EQNR.OL × 0.5"));
        find_named<QLineEdit>(p.get(), "eqbtLegSymbol")->setText(QStringLiteral("MSFT"));
        p->add_leg();
        // The cap is checked before any lookup, so the 31st leg is refused at once.
        QCOMPARE(p->status_label()->text(), QStringLiteral("basket capped at 30 legs"));
        // An unknown symbol says so on the status line.
        find_named<QListWidget>(p.get(), "eqbtLegs")->setCurrentRow(29);
        p->remove_leg();
        QCOMPARE(find_named<QListWidget>(p.get(), "eqbtLegs")->count(), 29);
        find_named<QLineEdit>(p.get(), "eqbtLegSymbol")->setText(QStringLiteral("NOSUCHNAME:OL"));
        p->add_leg();
        QTRY_VERIFY_WITH_TIMEOUT(p->status_label()->text().startsWith(QStringLiteral("no security matches")), 10000);
        // A failed lookup leaves no placeholder behind in the list.
        QCOMPARE(find_named<QListWidget>(p.get(), "eqbtLegs")->count(), 29);
        const Json legs = p->leg_dicts();
        QCOMPARE(legs.size(), std::size_t(29));
        QCOMPARE(legs[0]["weight"].get<double>(), 0.5);
        QVERIFY(legs[0]["security_id"].is_number_integer());
    }

    void the_body_carries_the_form()
    {
        auto p = fx_.open<EqbtPanel>(QString(), {.args = {}, .size = {1300, 800}});
        find_named<QComboBox>(p.get(), "eqbtMode")->setCurrentText(QStringLiteral("timing"));
        resolve(find_named<ResolvedEdit>(p.get(), "timing_edit"), QStringLiteral("EQNR:OL"));
        QTRY_VERIFY_WITH_TIMEOUT(resolved(find_named<ResolvedEdit>(p.get(), "timing_edit")), 10000);
        find_named<QComboBox>(p.get(), "rule_box")->setCurrentText(QStringLiteral("momentum"));
        QVERIFY(find_named<QSpinBox>(p.get(), "fast_box")->isHidden() && !find_named<QSpinBox>(p.get(), "lookback_box")->isHidden());
        // Not in the ISO shape, since month and day lack their leading zeros, so the body leaves
        // the date out. The end date below is well formed apart from its blanks, which are
        // trimmed.
        find_named<QLineEdit>(p.get(), "from_field")->setText(QStringLiteral("2020-1-1"));
        find_named<QLineEdit>(p.get(), "to_field")->setText(QStringLiteral(" 2024-06-28 "));
        // An empty cost field counts as 0 and does not stop the run.
        find_named<QLineEdit>(p.get(), "eqbtCost")->clear();
        resolve(find_named<ResolvedEdit>(p.get(), "benchmark_edit"), QStringLiteral("NOSUCHINDEX:INDX"));
        // resolved() is empty both before the answer and after a failure, so it cannot tell the
        // two apart. The label can: it must be neither empty nor at its interim text.
        QTRY_VERIFY_WITH_TIMEOUT(!find_named<ResolvedEdit>(p.get(), "benchmark_edit")->label()->text().isEmpty() &&
                                     find_named<ResolvedEdit>(p.get(), "benchmark_edit")->label()->text() != QStringLiteral("resolving…"),
                                 10000);
        QVERIFY(PanelFixture::error_coloured(find_named<ResolvedEdit>(p.get(), "benchmark_edit")->label()));
        QVERIFY(!resolved(find_named<ResolvedEdit>(p.get(), "benchmark_edit")));
        // The unresolved benchmark does not block the body; its key is simply missing. value()
        // throws if the form is refused, which would end the test.
        Json body = p->build_body().value();
        QVERIFY(!body.contains("from"));
        QCOMPARE(body["to"].get<std::string>(), std::string("2024-06-28"));
        QCOMPARE(body["cost_bps"].get<double>(), 0.0);
        QVERIFY(!body.contains("benchmark_security_id"));
        QCOMPARE(body["rebalance"].get<std::string>(), std::string("monthly"));
        // This reference points into body and is no longer valid once body is assigned anew below,
        // so the timing checks have to stay above that line.
        const Json& t = body["timing"];
        QCOMPARE(t["rule"].get<std::string>(), std::string("momentum"));
        // Fast and slow are sent although the momentum rule hides their boxes. The four numbers
        // are the form's defaults, as the test sets none of them.
        QCOMPARE(t["fast"].get<int>(), 50);
        QCOMPARE(t["slow"].get<int>(), 200);
        QCOMPARE(t["lookback_days"].get<int>(), 252);
        QCOMPARE(t["skip_days"].get<int>(), 21);
        find_named<QLineEdit>(p.get(), "from_field")->setText(QStringLiteral("2020-01-01"));
        body = p->build_body().value();
        QCOMPARE(body["from"].get<std::string>(), std::string("2020-01-01"));

        // Run: the timing's switches, its status and the single white line without a benchmark.
        find_named<QPushButton>(p.get(), "eqbtRun")->click();
        QCOMPARE(p->status_label()->text(), QStringLiteral("running…"));
        QTRY_VERIFY_WITH_TIMEOUT(p->result().has_value(), 20000);
        // The beginning of the status, with its dates, is left open because no end of the data is
        // fixed here. Timing trades one security, hence 1/1.
        QVERIFY2(p->status_label()->text().contains(QStringLiteral(" · USD total-return · signal next day · universe 1/1 priced")),
                 qPrintable(p->status_label()->text()));
        QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 1);
        QVERIFY(p->export_content()->startsWith(QStringLiteral("date,equity\r\n")));
    }

    void basket_run_with_benchmark()
    {
        auto p = fx_.open<EqbtPanel>(QString(), {.args = {}, .size = {1500, 860}});
        // No weight is typed, so all three legs get the same default.
        for (const char* s : {"EQNR:OL", "DNB:OL", "AAPL"}) {
            find_named<QLineEdit>(p.get(), "eqbtLegSymbol")->setText(QString::fromLatin1(s));
            p->add_leg();
        }
        QTRY_COMPARE_WITH_TIMEOUT(find_named<QListWidget>(p.get(), "eqbtLegs")->count(), 3, 10000);
        resolve(find_named<ResolvedEdit>(p.get(), "benchmark_edit"), QStringLiteral("OSEBX:INDX"));
        QTRY_VERIFY_WITH_TIMEOUT(resolved(find_named<ResolvedEdit>(p.get(), "benchmark_edit")), 10000);
        find_named<QComboBox>(p.get(), "currency_box")->setCurrentText(QStringLiteral("NOK"));
        find_named<QComboBox>(p.get(), "rebalance_box")->setCurrentText(QStringLiteral("quarterly"));
        find_named<QLineEdit>(p.get(), "eqbtCost")->setText(QStringLiteral("10"));
        find_named<QLineEdit>(p.get(), "from_field")->setText(QStringLiteral("2016-01-04"));
        find_named<QPushButton>(p.get(), "eqbtRun")->click();
        // Waits for the result and for a painted panel, because the same state is saved as a
        // picture further down.
        QVERIFY(fx_.wait_painted(*p, [&] { return p->result().has_value(); }, 20000));
        QCOMPARE(find_named<MultiLineChart>(p.get(), "chart")->series_count(), 2);
        const QString stats = find_named<QLabel>(p.get(), "eqbtStats")->text();
        // The pattern fixes the signs as well as the decimals: total and CAGR carry a sign even
        // when positive, volatility has none, Sharpe shows a minus when negative, and the drawdown
        // is written with a minus. "total +84.2%" fits, "total 84.2%" does not.
        QVERIFY2(QRegularExpression(QStringLiteral("^total [+-]\\d+\\.\\d% · CAGR [+-]\\d+\\.\\d% · vol \\d+\\.\\d% · Sharpe -?\\d+\\.\\d\\d · "
                                                   "maxDD -\\d+\\.\\d% · rebalances \\d+ · avg turnover \\d+\\.\\d%$"))
                     .match(stats)
                     .hasMatch(),
                 qPrintable(stats));
        QVERIFY(!find_named<QTableView>(p.get(), "eqbtHoldings")->isHidden());
        // Three equal weights are scaled to a sum of one, so each is 100 / 3 = 33.3%.
        QCOMPARE(find_named<HoldingsModel>(p.get(), "holdings_model")->index(0, 2).data().toString(), QStringLiteral("33.3%"));
        QCOMPARE(find_named<HoldingsModel>(p.get(), "holdings_model")->index(0, 3).data().toString(), QStringLiteral("—"));
        QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("2016-01-04 → ")), qPrintable(p->status_label()->text()));
        QVERIFY(p->status_label()->text().endsWith(QStringLiteral(" · NOK total-return · signal none · universe 3/3 priced")));
        // With a benchmark the export gains a third column. The first row carries the start date
        // typed into the form, which has to be a day with prices for this to hold.
        QVERIFY(p->export_content()->startsWith(QStringLiteral("date,equity,benchmark\r\n2016-01-04,")));
        QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("eqbt_basket")));

        // Two runs in quick succession: only the second is drawn.
        find_named<QLineEdit>(p.get(), "from_field")->setText(QStringLiteral("2012-01-02"));
        // The test does not return to the event loop between the two clicks, so the run from 2012
        // is still unanswered when the one from 2021 is started.
        find_named<QPushButton>(p.get(), "eqbtRun")->click();
        find_named<QLineEdit>(p.get(), "from_field")->setText(QStringLiteral("2021-01-04"));
        find_named<QPushButton>(p.get(), "eqbtRun")->click();
        // The earlier basket run has already left a result, so has_value() would be true at once.
        // The start date is what tells the runs apart.
        QTRY_VERIFY_WITH_TIMEOUT(p->result() && p->result()->from_effective == QLatin1String("2021-01-04"), 20000);
        QVERIFY(probe_answered(fx_.api()));
        // Repeated after another request has been answered, to catch an answer to the 2012 run
        // that arrives late and replaces the newer one.
        QCOMPARE(p->result()->from_effective, QStringLiteral("2021-01-04"));
    }

    void factor_run_lists_its_holdings()
    {
        auto p = fx_.open<EqbtPanel>(QString(), {.args = {}, .size = {1300, 800}});
        find_named<QComboBox>(p.get(), "eqbtMode")->setCurrentText(QStringLiteral("factor"));
        resolve(find_named<ResolvedEdit>(p.get(), "index_edit"), QStringLiteral("GSPC:INDX"));
        QTRY_VERIFY_WITH_TIMEOUT(resolved(find_named<ResolvedEdit>(p.get(), "index_edit")), 10000);
        QCOMPARE(find_named<QComboBox>(p.get(), "metric_box")->currentText(), QStringLiteral("pe_ttm"));
        // Over a range of some 19 months, a yearly rebalance comes twice with the start included.
        // The row count below depends on this, so the dates and the frequency belong together.
        find_named<QComboBox>(p.get(), "rebalance_box")->setCurrentText(QStringLiteral("yearly"));
        find_named<QLineEdit>(p.get(), "from_field")->setText(QStringLiteral("2024-06-03"));
        find_named<QLineEdit>(p.get(), "to_field")->setText(QStringLiteral("2025-12-31"));
        find_named<QPushButton>(p.get(), "eqbtRun")->click();
        QTRY_VERIFY_WITH_TIMEOUT(p->result().has_value(), 20000);
        // Two rebalances of twenty names each.
        QCOMPARE(find_named<HoldingsModel>(p.get(), "holdings_model")->rowCount(), 40);
        const QString status = p->status_label()->text();
        QVERIFY2(status.contains(QStringLiteral(" · signal none · current members only · pe_ttm lag 90d (weekly) · universe 27/27 priced")),
                 qPrintable(status));
    }

    // Hands a made-up answer straight to the drawing code, so shapes the server may not produce by
    // itself can be tested without a request.
    void an_answer_without_holdings_or_universe()
    {
        EqbtPanel p(fx_.api());
        // One equity value is a number and the other a text, and both have to be read. The empty
        // lists are written as Json::array() because a bare pair of braces would become null.
        p.render_result(Json{{"dates", {"2024-01-02", "2024-01-03"}},
                             {"equity", {100, "100.5"}},
                             {"benchmark", Json::array()},
                             {"holdings", Json::array()},
                             {"assumptions", {{"currency", "USD"}}},
                             {"coverage", {{"universe", 0}}}});
        QVERIFY(find_named<QTableView>(&p, "eqbtHoldings")->isHidden());
        QCOMPARE(find_named<MultiLineChart>(&p, "chart")->series_count(), 1);
        // Each missing value becomes a dash, and a universe of 0 drops its part of the line
        // altogether instead of showing a count out of nothing.
        QCOMPARE(p.status_label()->text(), QStringLiteral("— → — · USD — · signal —"));
        QVERIFY(find_named<QLabel>(&p, "eqbtStats")->text().startsWith(QStringLiteral("total — · CAGR — · vol — · Sharpe — · maxDD — · rebalances —")));
        QCOMPARE(*p.export_content(), QStringLiteral("date,equity\r\n2024-01-02,100\r\n2024-01-03,100.5\r\n"));
    }

    // The expected texts follow four significant digits: 1234.56 becomes 1235 and then gets its
    // thousands separator, and 12345.6 becomes 1.235e+04. Infinity has no digits to show and gives
    // a dash.
    void signal_values_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("quarter") << 0.25 << "0.25";
        QTest::newRow("thousands") << 1234.56 << "1,235";
        QTest::newRow("negative thousands") << -2500.0 << "-2,500";
        // The edge between the two notations: 9999.7 is below ten thousand, but at four digits it
        // rounds up to 10000 and so takes the exponent form, with its trailing zeros dropped.
        QTest::newRow("rounds up to ten thousand") << 9999.7 << "1e+04";
        QTest::newRow("above ten thousand") << 12345.6 << "1.235e+04";
        QTest::newRow("tiny") << 0.00005 << "5e-05";
        QTest::newRow("infinite") << qInf() << "—";
    }

    void signal_values()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(fmt_signal(value), text);
    }

    void metadata_after_the_panel_refills_the_choices()
    {
        // This client gets no metadata at first, so the panel has to start from its built-in
        // choices.
        ApiClient bare(fx_.server().base_url(), fx_.token());
        EqbtPanel p(bare);
        QCOMPARE(find_named<QComboBox>(&p, "currency_box")->currentText(), QStringLiteral("USD"));
        // The metric list lives on the factor page, made when that mode is first chosen, with
        // the choices known by then.
        QVERIFY(!p.findChild<QComboBox*>(QStringLiteral("metric_box")));
        find_named<QComboBox>(&p, "eqbtMode")->setCurrentText(QStringLiteral("factor"));
        // The number of metrics built in, before any metadata is known.
        QCOMPARE(find_named<QComboBox>(&p, "metric_box")->count(), 6);
        find_named<QComboBox>(&p, "currency_box")->setCurrentText(QStringLiteral("NOK"));
        find_named<QComboBox>(&p, "metric_box")->setCurrentText(QStringLiteral("pb"));
        // The panel reacts within this call, so the checks below need no waiting. Both lists are
        // refilled and the two choices made above must survive it.
        bare.set_meta(meta_);
        QCOMPARE(find_named<QComboBox>(&p, "currency_box")->count(), int(meta_["fx_currencies"].size()));
        QCOMPARE(find_named<QComboBox>(&p, "currency_box")->currentText(), QStringLiteral("NOK"));
        QCOMPARE(find_named<QComboBox>(&p, "metric_box")->count(), int(meta_["metric_history_keys"].size()));
        QCOMPARE(find_named<QComboBox>(&p, "metric_box")->currentText(), QStringLiteral("pb"));
        // A choice the new list lacks stays for the currency, and gives way to the first metric.
        Json narrow = meta_;
        // Works on a copy, so the metadata shared with the other tests stays as it was fetched.
        narrow["fx_currencies"] = Json::array({"USD", "EUR"});
        narrow["metric_history_keys"] = Json::array({"ev_ebitda"});
        bare.set_meta(narrow);
        QCOMPARE(find_named<QComboBox>(&p, "currency_box")->currentText(), QStringLiteral("NOK"));
        // The two currencies of the new list plus NOK, kept because it was chosen.
        QCOMPARE(find_named<QComboBox>(&p, "currency_box")->count(), 3);
        QCOMPARE(find_named<QComboBox>(&p, "metric_box")->currentText(), QStringLiteral("ev_ebitda"));
    }

    void a_page_made_after_the_metadata_lists_its_choices()
    {
        ApiClient bare(fx_.server().base_url(), fx_.token());
        EqbtPanel p(bare);
        // The metadata comes while the factor page does not exist yet. The page is made by the
        // mode change in the next line and must pick up what arrived earlier.
        bare.set_meta(meta_);
        find_named<QComboBox>(&p, "eqbtMode")->setCurrentText(QStringLiteral("factor"));
        QComboBox* metric = find_named<QComboBox>(&p, "metric_box");
        QCOMPARE(metric->count(), int(meta_["metric_history_keys"].size()));
        QCOMPARE(metric->currentIndex(), 0);
        find_named<QComboBox>(&p, "eqbtMode")->setCurrentText(QStringLiteral("timing"));
        // The timing page shows the controls of its rule and hides the other rule's.
        QVERIFY(!find_named<QSpinBox>(&p, "fast_box")->isHidden());
        QVERIFY(find_named<QSpinBox>(&p, "lookback_box")->isHidden());
    }

    void server_faults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        // There is no path column, since all these faults go on the one address a run posts to.
        add_fault_rows("", {.wrong_types = "malformed backtest answer: no equity series"});
    }

    void server_faults()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        ApiClient api(fx_.server().base_url(), fx_.token());
        api.set_timeouts_for_testing(3.0, 2.0);
        // The test's own client does not share the fixture's metadata and is given it before the
        // panel is made.
        api.set_meta(meta_);
        EqbtPanel p(api);
        p.resize(1300, 800);
        p.show();
        p.set_context(std::nullopt, {});
        find_named<QLineEdit>(&p, "eqbtLegSymbol")->setText(QStringLiteral("EQNR:OL"));
        // No mode is chosen, so this relies on the panel starting as a basket, which one leg is
        // enough to run.
        p.add_leg();
        QTRY_COMPARE_WITH_TIMEOUT(find_named<QListWidget>(&p, "eqbtLegs")->count(), 1, 10000);
        find_named<QLineEdit>(&p, "from_field")->setText(QStringLiteral("2020-01-02"));
        find_named<QPushButton>(&p, "eqbtRun")->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.result().has_value(), 20000);
        // Kept as text to compare with after the failed run.
        const QString stats = find_named<QLabel>(&p, "eqbtStats")->text();

        // Set after the leg has been resolved and a good run drawn, and limited to POST on the
        // backtest address, so the run is what fails.
        QVERIFY(fx_.fault(QStringLiteral("/v1/backtest"), kind, "POST"));
        // A different start date marks the next run: while the result still says 2020-01-02 it is
        // the old one, and 2022-01-03 can come only from a new answer.
        find_named<QLineEdit>(&p, "from_field")->setText(QStringLiteral("2022-01-03"));
        find_named<QPushButton>(&p, "eqbtRun")->click();
        QTRY_VERIFY2_WITH_TIMEOUT(p.status_label()->text().contains(status), qPrintable(p.status_label()->text()), 15000);
        QVERIFY(PanelFixture::error_coloured(p.status_label()));
        // The previous result stays on screen and in the export; the form still works.
        QCOMPARE(find_named<QLabel>(&p, "eqbtStats")->text(), stats);
        QCOMPARE(p.result()->from_effective, QStringLiteral("2020-01-02"));
        QVERIFY(p.export_content().has_value());
        QVERIFY(find_named<QPushButton>(&p, "eqbtRun")->isEnabled());

        QVERIFY(fx_.clear_faults());
        // Run again without touching the form, so the date typed before the failure must still be
        // there and be sent.
        find_named<QPushButton>(&p, "eqbtRun")->click();
        // result() can be dereferenced while waiting because the first run's result is kept
        // through the fault.
        QTRY_VERIFY2_WITH_TIMEOUT(p.result()->from_effective == QLatin1String("2022-01-03") &&
                                      !PanelFixture::error_coloured(p.status_label()),
                                  qPrintable(p.status_label()->text()), 20000);
    }

private:
    PanelFixture fx_;
    // Filled in initTestCase and left unchanged from then on; tests pass it on or alter a copy.
    Json meta_;
};

// Supplies main() with the application object that widgets need; the moc output is included after
// the class because the class is declared in this source file.
QTEST_MAIN(TestEqbtPanel)
#include "test_eqbt_panel.moc"
