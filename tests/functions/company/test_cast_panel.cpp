// CAST: the debt, cash and EV build-up on answers handed to it (the split and metrics
// fallbacks, missing parts never counting as zero, the ratios' guards, the status pieces and
// the chart's series), then against the real stand-in on AAPL: the table filled from both
// reads, the chart, the grab, and each read failing through the fault switch while the other
// read's rows stay, until a load with the fault off is whole again.
#include <QtTest>

#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>
#include <qcustomplot.h>

#include <memory>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/cast_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/client/panel_fixture.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// Exercises one panel in two ways. Detached tests hand JSON straight to on_balance, on_metrics or
// on_balance_failed and read the outcome from the table model, the status line and the chart.
// Server tests open the panel on AAPL, wait until both of its reads are counted as answered, and
// only then look at it. All of them share one fixture, whose faults are cleared before each test
// and each data row, so a fault set by one cannot reach the next. A missing value is displayed as
// this dash.
const QString DASH = QStringLiteral("\u2014");

// The tone is read from the label's property, so the check does not depend on an actual colour.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// A balance answer of one or two periods, newest first; `values` is the newest period's.
Json balance(const char* values, const char* older = nullptr)
{
    // An explicit array keeps a single period a list of one.
    Json periods = Json::array();
    periods.push_back({{"period_end", "2025-09-30"}, {"currency", "USD"}, {"values", Json::parse(values)}});
    if (older) periods.push_back({{"period_end", "2024-09-30"}, {"currency", "USD"}, {"values", Json::parse(older)}});
    return {{"period", "annual"}, {"periods", periods}};
}

Json metrics(const char* values, const char* currency = "USD")
{
    // The fixed ttm_end is what the status line must show as "metrics TTM 2025-12-31".
    return {{"metrics", Json::parse(values)}, {"reporting_currency", currency}, {"ttm_end", "2025-12-31"}};
}

// The names of the series the chart draws, in drawing order.
QStringList drawn(const CastPanel& p)
{
    QStringList out;
    // The series name sits on the QCustomPlot object behind each curve; a curve whose native
    // object is not a plottable is skipped.
    for (plot::Curve* curve : find_named<MultiLineChart>(p, "chart")->series_curves())
        if (auto* plottable = dynamic_cast<QCPAbstractPlottable*>(curve->native())) out << plottable->name();
    return out;
}

}  // namespace

class TestCastPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void build_up_data();
    void build_up();
    void empty_then_metrics_status();
    void chart_draws_present_series_only();
    void needs_a_symbol();
    void loads_aapl_from_the_stand_in();
    void server_faults_data();
    void server_faults();

private:
    // A panel on AAPL whose own requests were cut off, so that only the answers given reach it.
    std::unique_ptr<CastPanel> detached() { return detached_panel<CastPanel>(fx_, QStringLiteral("AAPL:US")); }
    // Keep this before answers_: members are destroyed in reverse order, so the counter built on
    // fx_.api() goes before the fixture.
    PanelFixture fx_;
    std::unique_ptr<LoadAnswers> answers_;
};

void TestCastPanel::initTestCase()
{
    // A stalled request ends only through the client's timeout, which has to come within the 15 s
    // the fault tests wait. If this check fails, Qt runs none of the tests.
    QVERIFY(start_with_short_timeouts(fx_));
    answers_ = std::make_unique<LoadAnswers>(fx_.api());
}

void TestCastPanel::init() { QVERIFY(fx_.clear_faults()); }

void TestCastPanel::build_up_data()
{
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("metrics");
    QTest::addColumn<QStringList>("expect");  // label=value pairs
    QTest::addColumn<bool>("split_note");
    // 100 + 20 = 120: the missing long-term part is left out of the sum and shows as a dash, not
    // as 0.
    QTest::newRow("ST and leases, LT missing")
        << R"({"short_term_debt":100,"capital_leases":20})" << R"({})"
        << QStringList{"Total debt (ST + LT + leases)=120.00", "Long-term debt=" + DASH} << false;
    // The leases arrive as the text "20" and still read as a number. Without a short- or long-term
    // figure they are not taken as the total, which comes from the metrics as 500 under another
    // label, with the note.
    QTest::newRow("leases alone are no split: the metrics total")
        << R"({"capital_leases":"20"})" << R"({"total_debt":500})"
        << QStringList{"Total debt (metrics \u2014 no ST/LT split)=500.00", "Capital leases=20.00",
                       "Total debt (metrics)=500.00"}
        << true;
    // Debt and cash are unknown, so the build-up must stay a dash and not repeat the 3.00T of
    // market cap. There is no metrics debt to fall back on either, hence no note.
    QTest::newRow("market cap alone builds no EV")
        << R"({})" << R"({"market_cap":3e12})"
        << QStringList{"EV build-up=" + DASH, "Debt / EV=" + DASH, "Market cap=3.00T"} << false;
    // Zero is a stored value, not a missing one: it wins over the 400 in the metrics, so the ratio
    // is a dash and not 100 / 400.
    QTest::newRow("a balance-sheet equity of zero blocks the ratio")
        << R"({"short_term_debt":10,"long_term_debt":90,"total_equity":0})" << R"({"total_equity":400})"
        << QStringList{"Debt / equity=" + DASH, "Total equity=0.00"} << false;
    // Debt 10 + 90 = 100, cash 30 + 20 = 50, net debt 50. EV is 1000 + 100 + 6 - 50 = 1056, shown
    // as 1.06K; debt / EV is 100 / 1056 = 9.5%, and net debt / EBITDA is 50 / 25 = 2.0x.
    QTest::newRow("EV built from its parts, minority included")
        << R"({"short_term_debt":10,"long_term_debt":90,"cash_equivalents":30,"short_term_investments":20,
              "minority_interest_bs":6,"total_equity":200})"
        << R"({"market_cap":1000,"ebitda_ttm":25})"
        << QStringList{"Cash & STI=50.00", "Net debt=50.00", "EV build-up=1.06K", "Debt / equity=0.5x",
                       "Debt / EV=9.5%", "Net debt / EBITDA=2.0x"}
        << false;
    // Equity "nan" counts as missing, so the metrics' 50 is used: 100 / 50 = 2.0x. The build-up is
    // 1940 + 60 = 2000, and debt / EV is 100 / 2000 = 5.0%.
    QTest::newRow("metrics fill what the sheet cannot; non-finite reads as missing")
        << R"({"cash_equivalents":"1e999","total_equity":"nan"})"
        << R"({"cash_and_sti":40,"total_debt":100,"net_debt":60,"ev":2000,"ebitda_ttm":30,"total_equity":50,"market_cap":1940})"
        << QStringList{"Cash & equivalents=" + DASH, "Cash & STI=40.00", "Net debt=60.00", "Debt / equity=2.0x",
                       "Debt / EV=5.0%", "Net debt / EBITDA=2.0x", "EV build-up=2.00K"}
        << true;
}

void TestCastPanel::build_up()
{
    QFETCH(QString, balance);
    QFETCH(QString, metrics);
    QFETCH(QStringList, expect);
    QFETCH(bool, split_note);
    auto p = detached();
    // The fetched strings hide the helper functions of the same names, hence the leading ::.
    p->on_balance(::balance(balance.toUtf8().constData()));
    p->on_metrics(::metrics(metrics.toUtf8().constData()));
    for (const QString& e : expect) {
        // The pair is cut at its first '=', so a label must not contain one.
        const QString label = e.section(QLatin1Char('='), 0, 0), value = e.section(QLatin1Char('='), 1);
        QCOMPARE(find_named<CastModel>(p.get(), "model")->value_of(label), value);
    }
    // Compared with the flag in both directions, so a note that appears without need fails as
    // well.
    QCOMPARE(p->status_label()->text().contains(QStringLiteral("no ST/LT split stored \u2014 using metrics total debt")),
             split_note);
    QVERIFY(p->status_label()->text().startsWith(QStringLiteral("USD \u00b7 balance 2025-09-30 \u00b7 metrics TTM 2025-12-31")));
    // Falling back to the metrics total is a remark, not an error.
    QVERIFY(!error_tone(*p));
    // Bands first in each section, 22 rows in all, the export as displayed.
    QCOMPARE(find_named<CastModel>(p.get(), "model")->rowCount(), 22);
    QVERIFY(find_named<CastModel>(p.get(), "model")->is_section(0) && find_named<CastModel>(p.get(), "model")->is_section(18));
    const QString csv = *p->export_content();
    QVERIFY(csv.startsWith(QStringLiteral("Item,Value")));
}

void TestCastPanel::empty_then_metrics_status()
{
    auto p = detached();
    p->on_balance(Json{{"period", "annual"}, {"periods", Json::array()}});
    // Section bands hold no value, so they are skipped.
    for (const CastModel::Row& r : find_named<CastModel>(p.get(), "model")->rows())
        if (!r.band) QCOMPARE(r.value, DASH);
    // The balance answer arrived but has no periods, and this panel has had no metrics yet.
    QCOMPARE(p->status_label()->text(), QStringLiteral("no data stored"));
    p->on_metrics(Json{{"metrics", Json::object()}, {"reporting_currency", "NOK"}, {"ttm_end", "2025-12-31"}});
    // A currency and a TTM end are enough to replace "no data stored", even with no metric inside.
    QCOMPARE(p->status_label()->text(), QStringLiteral("NOK \u00b7 metrics TTM 2025-12-31"));

    // A failed read is a note: the other read's rows stay, in the error colour until the next load.
    p->on_metrics(metrics(R"({"market_cap":100,"total_debt":10})"));
    p->on_balance_failed(QStringLiteral("500: injected fault"));
    QCOMPARE(find_named<CastModel>(p.get(), "model")->value_of(QStringLiteral("Market cap")), QStringLiteral("100.00"));
    // The pieces keep a fixed order: currency, dates, failed reads, then the fallback note. The
    // balance date is absent because no period is held.
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("USD \u00b7 metrics TTM 2025-12-31 \u00b7 balance sheet unavailable (500: injected fault) \u00b7 "
                            "no ST/LT split stored \u2014 using metrics total debt"));
    QVERIFY(error_tone(*p));
}

void TestCastPanel::chart_draws_present_series_only()
{
    auto p = detached();
    p->on_balance(balance(R"({"cash_equivalents":30})", R"({"short_term_debt":5,"cash_equivalents":20})"));
    // Debt is stored only for the older period, yet one point is enough for its series. No equity
    // is given, so that series is absent.
    QCOMPARE(drawn(*p), (QStringList{QStringLiteral("total debt"), QStringLiteral("cash & STI")}));
    p->on_balance(balance(R"({"cash_equivalents":30})"));
    // The new answer replaces the old one, and the debt point of the earlier period goes with it.
    QCOMPARE(drawn(*p), QStringList{QStringLiteral("cash & STI")});
    // A period without a readable end adds nothing; no point, no series.
    p->on_balance(Json{{"periods", Json::array({Json{{"period_end", "2025-09-30"}, {"values", Json::object()}},
                                                Json{{"period_end", "soon"}, {"values", {{"total_equity", 9}}}}})}});
    // The first period has a date but no figures; the second has an equity of 9 but "soon" as its
    // date.
    QVERIFY(drawn(*p).isEmpty());
}

void TestCastPanel::needs_a_symbol()
{
    // Built directly, because the fixture's open takes a symbol and this test needs none.
    CastPanel p(fx_.api());
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("CAST needs a symbol"));
    QVERIFY(error_tone(p));
    QCOMPARE(find_named<QLabel>(&p, "panelTitle")->text(), QStringLiteral("CAST \u2014 Capital Structure"));
}

void TestCastPanel::loads_aapl_from_the_stand_in()
{
    auto p = fx_.open<CastPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return answers_->of(*p) == 2; }));  // the balance sheet and the metrics
    QCOMPARE(find_named<QLabel>(p.get(), "panelTitle")->text(), QStringLiteral("AAPL CAST \u2014 Capital Structure"));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    // Only the labels are matched, since the dates depend on the data served.
    QVERIFY2(p->status_label()->text().contains(QStringLiteral("balance ")) &&
                 p->status_label()->text().contains(QStringLiteral("metrics TTM ")),
             qPrintable(p->status_label()->text()));
    for (const char* label : {"Long-term debt", "Cash & STI", "Market cap", "EV (metrics)", "Debt / equity", "Debt / EV"})
        QVERIFY2(find_named<CastModel>(p.get(), "model")->value_of(QString::fromLatin1(label)) != DASH, label);
    QCOMPARE(drawn(*p).size(), 3);
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("cast_aapl")));
}

void TestCastPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");  // after /v1/securities/{id}
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("kept");  // a row the other read fills
    for (const char* kind : {"500", "stall", "truncate", "wrong_types"}) {
        const QString k = QString::fromLatin1(kind);
        // The stall and truncate texts stop inside the request path, so the same text matches
        // either endpoint.
        const QString why = k == QLatin1String("500")     ? QStringLiteral("(500: injected fault)")
                            : k == QLatin1String("stall") ? QStringLiteral("(network: timeout on /v1/")
                            : k == QLatin1String("truncate") ? QStringLiteral("(network: invalid JSON from /v1/")
                                                             : QStringLiteral("(malformed answer)");
        // Market cap comes from the metrics, so it must survive a failed balance sheet. The
        // metrics row below is the mirror case, with long-term debt from the balance sheet.
        QTest::addRow("fundamentals %s", kind) << "/fundamentals" << k
                                               << QStringLiteral("balance sheet unavailable ") + why << "Market cap";
        QTest::addRow("metrics %s", kind) << "/metrics" << k
                                          << QStringLiteral("metrics unavailable ") + why << "Long-term debt";
    }
}

void TestCastPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, note);
    QFETCH(QString, kept);
    auto p = fx_.open<CastPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    // The first load has to finish before the fault is set, so that the failure belongs to the
    // reload.
    QTRY_COMPARE_WITH_TIMEOUT(answers_->of(*p), 2, 15000);
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1%2").arg(*p->security()->id()).arg(path), kind));
    p->reload();
    // A failed read counts as an answer too, and the count covers the current load only: 2 again,
    // not 4.
    QTRY_COMPARE_WITH_TIMEOUT(answers_->of(*p), 2, 15000);
    QVERIFY2(p->status_label()->text().contains(note), qPrintable(p->status_label()->text()));
    QVERIFY(error_tone(*p));
    // The row of the healthy read must still hold a value beside the failure note.
    QVERIFY(find_named<CastModel>(p.get(), "model")->value_of(kept) != DASH);

    QVERIFY(fx_.clear_faults());
    p->reload();
    // The tone is part of the wait, so the test goes on only when both reads are in and the error
    // is gone.
    QTRY_VERIFY_WITH_TIMEOUT(answers_->of(*p) == 2 && !error_tone(*p), 15000);
    QVERIFY(!p->status_label()->text().contains(QStringLiteral("unavailable")));
    QCOMPARE(drawn(*p).size(), 3);
}

// The panel is a widget, so this main creates a full QApplication.
QTEST_MAIN(TestCastPanel)
#include "test_cast_panel.moc"
