// TAYL against the stand-in: the four inputs of the default choice, a gap-method switch that
// fetches only what is not held, coefficient edits that recompute without a request, the
// rule's arithmetic and readout, and the error paths with the stand-in's faults.
#include <QtTest>

#include <QComboBox>
#include <QDoubleSpinBox>

#include "functions/curve_panel_harness.h"
#include "functions/macro/tayl_panel.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

constexpr double MONTH = 86400.0 * 30;

bool computed(const TaylPanel& p) { return p.status_label()->text().endsWith(QLatin1String("months computed")); }

}  // namespace

class TestTaylPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(harness_.start()); }
    void cleanupTestCase() { harness_.stop(); }

    void rule_and_readout();
    void first_load_asks_four_inputs();
    void gap_switch_fetches_only_missing();
    void coefficients_recompute_without_requests();
    void faults_data();
    void faults();

private:
    CurvePanelHarness harness_;
};

void TestTaylPanel::rule_and_readout()
{
    // Inflation 3.0 and a gap of −1.0 with the default coefficients prescribe 5.0.
    const Series inflation{{1 * MONTH, 3.0}, {2 * MONTH, 3.0}};
    const Series gdp{{0, 99.0}};
    const Series potential{{0, 100.0}};
    const Series actual{{2 * MONTH, 4.25}};
    TaylResult r = tayl_compute(inflation, gdp, potential, false, actual, {});
    QCOMPARE(r.prescribed, (Series{{1 * MONTH, 5.0}, {2 * MONTH, 5.0}}));
    QCOMPARE(tayl_readout(r), QStringLiteral("π 3.00%   gap -1.00%   prescribed 5.00%   actual 4.25%   deviation -0.75%"));

    // Okun: 2 × (NAIRU − unemployment); without an actual rate the readout stops at the prescription.
    r = tayl_compute(inflation, {{0, 4.0}}, {{0, 3.5}}, true, {}, {});
    QCOMPARE(r.gap, (Series{{0, 1.0}}));
    QCOMPARE(tayl_readout(r), QStringLiteral("π 3.00%   gap +1.00%   prescribed 6.00%"));

    // Inputs that share no date prescribe nothing.
    r = tayl_compute(inflation, {{0, 99.0}}, {{5, 100.0}}, false, actual, {});
    QVERIFY(r.prescribed.empty());
    QVERIFY(tayl_readout(r).isEmpty());
}

void TestTaylPanel::first_load_asks_four_inputs()
{
    auto p = harness_.open<TaylPanel>();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return computed(*p); }));
    QCOMPARE(p->issued(), (QStringList{"/v1/macro/series/US.PCE.CORE/observations?from=2000-01-01&transform=yoy",
                                      "/v1/macro/series/US.GDP/observations?from=2000-01-01",
                                      "/v1/macro/series/US.GDP.POTENTIAL/observations?from=2000-01-01",
                                      "/v1/macro/series/US.POLICY_RATE/observations?from=2000-01-01"}));
    QCOMPARE(p->chart()->series_count(), 3);
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(p->status_label()->text(), QStringLiteral("%1 months computed").arg(p->result().prescribed.size()));
    QVERIFY(p->result().prescribed.size() > 200);  // monthly since 2000
    QVERIFY(p->readout()->text().startsWith(QStringLiteral("π ")));
    QVERIFY(p->readout()->text().contains(QStringLiteral("deviation ")));
    p->export_csv();
    QCOMPARE(p->status_label()->text(), QStringLiteral("nothing to export"));
}

void TestTaylPanel::gap_switch_fetches_only_missing()
{
    auto p = harness_.open<TaylPanel>();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return computed(*p); }));
    const Series gdp_prescribed = p->result().prescribed;
    p->gap_box()->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(p->issued().size(), 6, 15000);
    QCOMPARE(p->issued().mid(4), (QStringList{"/v1/macro/series/US.NAIRU/observations?from=2000-01-01",
                                             "/v1/macro/series/US.UNEMP/observations?from=2000-01-01"}));
    QTRY_VERIFY_WITH_TIMEOUT(p->holds({"US.UNEMP", {}}) && p->holds({"US.NAIRU", {}}) && computed(*p), 15000);
    QVERIFY(p->result().prescribed != gdp_prescribed);
    // Back to the GDP gap: nothing asked, the result at once.
    p->gap_box()->setCurrentIndex(0);
    QCOMPARE(p->issued().size(), 6);
    QCOMPARE(p->result().prescribed, gdp_prescribed);
    // Another measure asks only for itself.
    p->measure_box()->setCurrentIndex(2);
    QCOMPARE(p->issued().size(), 7);
    QCOMPARE(p->issued().last(), QStringLiteral("/v1/macro/series/US.CPI/observations?from=2000-01-01&transform=yoy"));
    QTRY_VERIFY_WITH_TIMEOUT(p->holds({"US.CPI", "yoy"}) && computed(*p), 15000);
}

void TestTaylPanel::coefficients_recompute_without_requests()
{
    auto p = harness_.open<TaylPanel>();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return computed(*p); }));
    const Series before = p->result().prescribed;
    p->coefficient_box(QStringLiteral("r_star"))->setValue(3.0);  // one point more on every date
    QCOMPARE(p->issued().size(), 4);
    QCOMPARE(p->result().prescribed.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) QCOMPARE(p->result().prescribed[i].second, before[i].second + 1.0);
    // a_π 0 and a_gap 0: the rule is r* + π.
    p->coefficient_box(QStringLiteral("a_pi"))->setValue(0.0);
    p->coefficient_box(QStringLiteral("a_gap"))->setValue(0.0);
    QCOMPARE(p->result().prescribed.back().second, 3.0 + p->result().inflation.back().second);
    QCOMPARE(p->coefficient_box(QStringLiteral("a_gap"))->minimum(), -5.0);
    QCOMPARE(p->coefficient_box(QStringLiteral("a_gap"))->maximum(), 10.0);
    QCOMPARE(p->issued().size(), 4);
}

void TestTaylPanel::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("", {.wrong_types = "no overlapping observations", .lead = "US.PCE.CORE: "});
}

void TestTaylPanel::faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = harness_.open<TaylPanel>();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return computed(*p); }));
    QVERIFY(harness_.fault(QStringLiteral("/v1/macro/series/US.PCE.CORE/observations"), kind, 0, true));
    p->reload();
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().contains(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(CurvePanelHarness::is_error(p->status_label()));
    QVERIFY(p->measure_box()->isEnabled() && p->gap_box()->isEnabled());
    // The other inputs arrived and are held; the failed one is asked anew on the next choice of it.
    QTRY_VERIFY_WITH_TIMEOUT(p->holds({"US.POLICY_RATE", {}}), 15000);
    QVERIFY(harness_.clear_faults());
    if (kind != QLatin1String("wrong_types")) {
        QVERIFY(!p->holds({"US.PCE.CORE", "yoy"}));
        p->measure_box()->setCurrentIndex(1);
        p->measure_box()->setCurrentIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(computed(*p), 15000);
        QCOMPARE(p->issued().last(), QStringLiteral("/v1/macro/series/US.PCE.CORE/observations?from=2000-01-01&transform=yoy"));
    }
    p->reload();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return computed(*p); }));
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
    QCOMPARE(p->chart()->series_count(), 3);
}

QTEST_MAIN(TestTaylPanel)
#include "test_tayl_panel.moc"
