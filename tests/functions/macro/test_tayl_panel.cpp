// TAYL against the stand-in: the four inputs of the default choice, a gap-method switch that
// fetches only what is not held, coefficient edits that recompute without a request, the
// rule's arithmetic and readout, and the error paths with the stand-in's faults.
#include <QtTest>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>

#include "functions/curve_panel_harness.h"
#include "functions/macro/tayl_panel.h"
#include "support/client/find_named.h"
#include "support/client/load_answers.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::macro;

namespace {

constexpr double MONTH = 86400.0 * 30;

bool computed(const TaylPanel& p) { return p.status_label()->text().endsWith(QLatin1String("months computed")); }

// The prescribed rate as the chart draws it (its first line), one value a month.
std::vector<double> prescribed(const TaylPanel& p)
{
    const auto& curves = find_named<MultiLineChart>(p, "chart")->series_curves();
    return curves.empty() ? std::vector<double>{} : curves.front()->ys();
}

// The piece of the readout after `word` ("π 3.00%" gives "3.00%" for "π").
QString readout_piece(const TaylPanel& p, const QString& word)
{
    const QStringList parts = find_named<QLabel>(p, "readout")->text().split(QStringLiteral("   "));
    for (const QString& part : parts)
        if (part.startsWith(word + QLatin1Char(' '))) return part.mid(word.size() + 1);
    return {};
}

QDoubleSpinBox* coefficient(const TaylPanel& p, const char* name) { return find_named<QDoubleSpinBox>(p, name); }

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
    QCOMPARE(find_named<MultiLineChart>(*p, "chart")->series_count(), 3);
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(p->status_label()->text(), QStringLiteral("%1 months computed").arg(prescribed(*p).size()));
    QVERIFY(prescribed(*p).size() > 200);  // monthly since 2000
    const QString readout = find_named<QLabel>(*p, "readout")->text();
    QVERIFY(readout.startsWith(QStringLiteral("π ")));
    QVERIFY(readout.contains(QStringLiteral("deviation ")));
    p->export_csv();
    QCOMPARE(p->status_label()->text(), QStringLiteral("nothing to export"));
}

void TestTaylPanel::gap_switch_fetches_only_missing()
{
    LoadAnswers answers(harness_.api());
    auto p = harness_.open<TaylPanel>();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return computed(*p); }));
    QCOMPARE(answers.of(*p), 4);
    const std::vector<double> gdp_prescribed = prescribed(*p);
    auto* gap_box = find_named<QComboBox>(*p, "gap_box");
    gap_box->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(p->issued().size(), 6, 15000);
    QCOMPARE(p->issued().mid(4), (QStringList{"/v1/macro/series/US.NAIRU/observations?from=2000-01-01",
                                             "/v1/macro/series/US.UNEMP/observations?from=2000-01-01"}));
    QTRY_VERIFY_WITH_TIMEOUT(answers.of(*p) == 6 && computed(*p), 15000);
    QVERIFY(prescribed(*p) != gdp_prescribed);
    // Back to the GDP gap: nothing asked, the result at once.
    gap_box->setCurrentIndex(0);
    QCOMPARE(p->issued().size(), 6);
    QCOMPARE(prescribed(*p), gdp_prescribed);
    // Another measure asks only for itself.
    find_named<QComboBox>(*p, "measure_box")->setCurrentIndex(2);
    QCOMPARE(p->issued().size(), 7);
    QCOMPARE(p->issued().last(), QStringLiteral("/v1/macro/series/US.CPI/observations?from=2000-01-01&transform=yoy"));
    QTRY_VERIFY_WITH_TIMEOUT(answers.of(*p) == 7 && computed(*p), 15000);
}

void TestTaylPanel::coefficients_recompute_without_requests()
{
    auto p = harness_.open<TaylPanel>();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return computed(*p); }));
    const std::vector<double> before = prescribed(*p);
    coefficient(*p, "r_star")->setValue(3.0);  // one point more on every date
    QCOMPARE(p->issued().size(), 4);
    const std::vector<double> after = prescribed(*p);
    QCOMPARE(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) QCOMPARE(after[i], before[i] + 1.0);
    // a_π 0 and a_gap 0: the rule is r* + π, as the readout shows it.
    coefficient(*p, "a_pi")->setValue(0.0);
    coefficient(*p, "a_gap")->setValue(0.0);
    const QString pi = readout_piece(*p, QStringLiteral("π"));
    QVERIFY(pi.endsWith(QLatin1Char('%')));
    QCOMPARE(readout_piece(*p, QStringLiteral("prescribed")),
             QString::number(3.0 + pi.chopped(1).toDouble(), 'f', 2) + QLatin1Char('%'));
    QCOMPARE(coefficient(*p, "a_gap")->minimum(), -5.0);
    QCOMPARE(coefficient(*p, "a_gap")->maximum(), 10.0);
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
    LoadAnswers answers(harness_.api());
    p->reload();
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().contains(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(CurvePanelHarness::is_error(p->status_label()));
    auto* measure_box = find_named<QComboBox>(*p, "measure_box");
    QVERIFY(measure_box->isEnabled() && find_named<QComboBox>(*p, "gap_box")->isEnabled());
    // The other inputs arrived and are held; the failed one is asked anew on the next choice of it.
    QTRY_COMPARE_WITH_TIMEOUT(answers.of(*p), 4, 15000);
    QVERIFY(harness_.clear_faults());
    if (kind != QLatin1String("wrong_types")) {
        const qsizetype asked = p->issued().size();
        measure_box->setCurrentIndex(1);
        measure_box->setCurrentIndex(0);
        // Only the measures not held are asked for: the other one and the failed one again.
        QCOMPARE(p->issued().size(), asked + 2);
        QTRY_VERIFY_WITH_TIMEOUT(computed(*p), 15000);
        QCOMPARE(p->issued().last(), QStringLiteral("/v1/macro/series/US.PCE.CORE/observations?from=2000-01-01&transform=yoy"));
    }
    p->reload();
    QVERIFY(harness_.fixture().wait_painted(*p, [&] { return computed(*p); }));
    QVERIFY(!CurvePanelHarness::is_error(p->status_label()));
    QCOMPARE(find_named<MultiLineChart>(*p, "chart")->series_count(), 3);
}

QTEST_MAIN(TestTaylPanel)
#include "test_tayl_panel.moc"
