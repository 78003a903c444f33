// The currency-pair panels on a Sunday at noon in the first days of a year, the currency
// market shut since Friday 22:00 UTC and no fixing since 31 December (1 January is a holiday
// of the reference rates): FX shows the year's-end fixing as the last, FRD takes its spot
// from it, and GX24's last day holds no bars while its five days end on Friday's close.
#include <QtTest>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QTableView>

#include "functions/fx/frd_panel.h"
#include "functions/fx/fx_panel.h"
#include "functions/fx/gx24_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "widgets/price_chart.h"

using namespace functions::fx;

class TestFxCalendarEdges : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }

    void fx_shows_the_years_end_fixing()
    {
        auto p = fx_.open<FxPanel>(QString(), PanelFixture::Opening{{"EURNOK"}});
        QVERIFY(fx_.wait_painted(*p, [&] {
            return p->status_label()->text().contains(QLatin1String("fixings")) &&
                   !find_named<QLabel>(*p, "live_label")->text().isEmpty();
        }));
        const QString status = p->status_label()->text();
        QVERIFY2(status.contains(QStringLiteral(" (2026-12-31) · ECB reference")), qPrintable(status));
        // A month back from 3 January reaches into December's fixings.
        for (QAbstractButton* b : find_named<QButtonGroup>(*p, "range_group")->buttons())
            if (b->text() == QLatin1String("1M")) b->click();
        QVERIFY2(QRegularExpression(QStringLiteral("^(1[5-9]|2\\d) fixings")).match(p->status_label()->text()).hasMatch(),
                 qPrintable(p->status_label()->text()));
    }

    void frd_takes_its_spot_from_the_years_end()
    {
        auto p = fx_.open<FrdPanel>(QString(), PanelFixture::Opening{{"USDCAD"}});
        QVERIFY(fx_.wait_painted(*p, [&] { return p->status_label()->text().contains(QLatin1String("tenors")); }));
        QVERIFY2(find_named<QLabel>(*p, "spot_label")->text().endsWith(QLatin1String(" (2026-12-31)")),
                 qPrintable(find_named<QLabel>(*p, "spot_label")->text()));
        QCOMPARE(find_named<QTableView>(*p, "forwards_table")->model()->rowCount(), 4);
    }

    void gx24_last_day_is_empty_and_five_days_end_friday()
    {
        auto p = fx_.open<Gx24Panel>(QString(), PanelFixture::Opening{{"USDNOK"}});
        const auto settled = [&] {
            return p->status_label()->text().contains(QStringLiteral(" bars · ")) || PanelFixture::error_coloured(p->status_label());
        };
        QVERIFY(fx_.wait_painted(*p, settled));
        auto* chart = find_named<PriceChart>(*p, "chart");
        QVERIFY(chart->bar_count() > 0);
        QVERIFY2(p->status_label()->text().endsWith(QStringLiteral(" → 2027-01-03 12:00 UTC")), qPrintable(p->status_label()->text()));
        for (QAbstractButton* b : find_named<QButtonGroup>(*p, "range_group")->buttons())
            if (b->text() == QLatin1String("1D")) b->click();
        QVERIFY(fx_.wait_painted(*p, [&] { return PanelFixture::error_coloured(p->status_label()); }));
        QCOMPARE(p->status_label()->text(), QStringLiteral("no intraday bars in the window"));
        QCOMPARE(chart->bar_count(), 0);
    }

private:
    PanelFixture fx_{{QStringLiteral("--clock"), QStringLiteral("2027-01-03T12:00:00Z")}};
};

QTEST_MAIN(TestFxCalendarEdges)
#include "test_fx_calendar_edges.moc"
