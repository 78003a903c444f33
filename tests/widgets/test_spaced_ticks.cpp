// The log-tenor axis labels of a narrow chart: each label clears the one drawn before it, the
// last one always shows, and every tick keeps its place.
#include <QtTest>

#include <QApplication>

#include <cmath>

#include "core/palette.h"
#include "widgets/multi_line_chart.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/plot_axis.h"
#include "widgets/spaced_ticks.h"

namespace {

std::vector<std::pair<double, QString>> log_ticks(const std::vector<std::pair<int, QString>>& tenors)
{
    std::vector<std::pair<double, QString>> out;
    for (const auto& [m, label] : tenors) out.emplace_back(std::log(double(m)), label);
    return out;
}

}  // namespace

class TestSpacedTicks : public QObject {
    Q_OBJECT
private slots:
    void spacing_data()
    {
        QTest::addColumn<double>("length");
        QTest::addColumn<QStringList>("expected");
        // Labels 20 px wide: neighbours need 26 px between their centres.
        QTest::newRow("wide axis keeps all") << 2000.0 << QStringList{"1Y", "20Y", "25Y", "30Y"};
        QTest::newRow("narrow axis drops the one before the last") << 380.0 << QStringList{"1Y", "20Y", "", "30Y"};
        QTest::newRow("very narrow keeps the ends") << 60.0 << QStringList{"1Y", "", "", "30Y"};
    }

    void spacing()
    {
        QFETCH(double, length);
        QFETCH(QStringList, expected);
        const auto ticks = log_ticks({{12, "1Y"}, {240, "20Y"}, {300, "25Y"}, {360, "30Y"}});
        const QStringList got = SpacedTicks::spaced(ticks, std::log(12.0), std::log(360.0), length,
                                                    [](const QString&) { return 20; });
        QCOMPARE(got, expected);
    }

    void chart_draws_every_tick_and_spaced_labels()
    {
        init_theme();
        MultiLineChart chart;
        chart.resize(420, 300);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const auto ticks = log_ticks({{1, "1M"}, {12, "1Y"}, {120, "10Y"}, {180, "15Y"}, {240, "20Y"}, {300, "25Y"},
                                      {360, "30Y"}});
        std::vector<double> xs, ys;
        for (const auto& t : ticks) {
            xs.push_back(t.first);
            ys.push_back(4.0 + t.first / 10.0);
        }
        chart.add_series(QStringLiteral("curve"), xs, ys);
        chart.autofit();
        set_spaced_ticks(chart, ticks);
        plot::Axis* axis = chart.plot()->bottom_axis();
        // Narrow: every tick stays, the crowded long-end labels give way.
        QTRY_COMPARE(axis->drawn_ticks().size(), ticks.size());
        QTRY_VERIFY(axis->drawn_labels().contains(QStringLiteral("10Y")) && axis->drawn_labels().contains(QString()) &&
                    !axis->drawn_labels().contains(QStringLiteral("25Y")));
        // Wide again: the labels come back once the chart has its new width.
        chart.resize(1800, 300);
        QTRY_VERIFY2(axis->drawn_labels().contains(QStringLiteral("25Y")) &&
                         axis->drawn_labels().contains(QStringLiteral("15Y")),
                     qPrintable(axis->drawn_labels().join(QLatin1Char(','))));
    }
};

QTEST_MAIN(TestSpacedTicks)
#include "test_spaced_ticks.moc"
