// ECSU against the stand-in: the countries checked at start and by the argument (a code off
// the list gets a row of its own and is asked for unchanged), the range that moves the
// chart's window and filters the table without a request, a manual zoom that clears the
// range, the table's texts and colours, and the error paths.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTableView>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/palette.h"
#include "functions/macro/ecsu_panel.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

// Each test opens a real EcsuPanel through the fixture, works its widgets by object name and reads
// back the status text, the chart and the table. The number of answered GETs on this path shows
// which actions reach the server, always as a difference from a count taken just before, because
// one fixture serves the whole class. open() returns a panel whose first load has settled, and the
// tests that use it then mostly compare at once, so the panel must react within the call.
// release_texts() drives the table model alone.
const QString PATH = QStringLiteral("/v1/events/surprises");
QString status(const EcsuPanel& p) { return p.status_label()->text(); }
QComboBox* box(const EcsuPanel& p, const char* name) { return p.findChild<QComboBox*>(QString::fromLatin1(name)); }
QListWidget* list(const EcsuPanel& p) { return p.findChild<QListWidget*>(QStringLiteral("country_list")); }
// This is the model the view displays, so its row count is the count after the range filter, not
// the number of releases loaded.
QAbstractItemModel* table(const EcsuPanel& p) { return p.findChild<QTableView*>(QStringLiteral("releases_view"))->model(); }
MultiLineChart* chart(const EcsuPanel& p) { return p.findChild<MultiLineChart*>(QStringLiteral("chart")); }
// Collects the codes from the item data, not the visible text, in box order, so comparing the
// result with checked_codes() checks the order as well.
QStringList codes(const QComboBox* b)
{
    QStringList out;
    for (int i = 0; i < b->count(); ++i) out << b->itemData(i).toString();
    return out;
}

}  // namespace

class TestEcsuPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(fx_.start());
        fx_.api().set_timeouts_for_testing(2.0, 2.0);
    }
    // Runs after every test function and every data row, so a fault set by a row that stopped
    // early cannot reach the next one.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void release_texts();
    void opening_data();
    void opening();
    void range_moves_the_window_only();
    void unchecking_every_country();
    void faults_data();
    void faults();

private:
    // Waits for the expected number of lines, a status with a release part after the separator,
    // and at least one table row. A country without releases never meets this, so opening() does
    // its own wait. A timeout gives null, which callers must check before use.
    std::unique_ptr<EcsuPanel> open(const QStringList& args, int lines)
    {
        auto p = fx_.open<EcsuPanel>(QString(), PanelFixture::Opening{args});
        const bool ok = fx_.wait_painted(*p, [&] {
            return chart(*p)->series_count() == lines && status(*p).contains(QStringLiteral(" · ")) && table(*p)->rowCount() > 0;
        });
        if (!ok) return nullptr;
        // Without this pause an answer still under way could raise the request count after a test
        // has taken its baseline, and the checks that nothing was asked would fail.
        QTest::qWait(300);  // the other countries' answers
        return p;
    }
    PanelFixture fx_;
};

void TestEcsuPanel::release_texts()
{
    // The releases go in oldest first and come out reversed: scored is row 3, missed row 2, young
    // row 1 and unknown row 0.
    EcsuReleasesModel model;
    EcsuRelease scored{"2026-11-13T13:30:00Z", "CPI", "yoy", "Oct", "2.9%", "2.7%", 1.254, 30};
    // The four times are written in three ways, with Z, without a zone and with +00:00, and must
    // still sort into one order.
    EcsuRelease missed{"2026-11-14T07:00:00", "Unemployment Rate", "", "", "4.1%", "", -0.5, 12};
    EcsuRelease young{"2026-11-15T10:00:00+00:00", "", "", "Q3", "", "0.3%", std::nullopt, 3};
    EcsuRelease unknown{"2026-11-16T10:00:00Z", "GDP", "", "Q3", "0.1%", "0.2%", std::nullopt, std::nullopt};
    model.set_releases({scored, missed, young, unknown});
    QCOMPARE(model.rowCount(), 4);
    const auto text = [&](int r, int c) { return model.index(r, c).data().toString(); };
    // Newest first.
    QCOMPARE(text(0, 0), QStringLiteral("2026-11-16 10:00"));
    QCOMPARE(text(3, 0), QStringLiteral("2026-11-13 13:30"));
    QCOMPARE(text(3, 1), QStringLiteral("CPI (yoy)"));
    // 1.254 is shown with a sign and two decimals, and a positive score is green.
    QCOMPARE(text(3, 5), QStringLiteral("+1.25σ"));
    QCOMPARE(model.index(3, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    // Empty texts become dashes: here the fourth and sixth fields of missed.
    QCOMPARE(text(2, 2), QStringLiteral("—"));
    QCOMPARE(text(2, 4), QStringLiteral("—"));
    QCOMPARE(text(2, 5), QStringLiteral("-0.50σ"));
    QCOMPARE(model.index(2, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    // missed has a score and 12 prior observations, above the minimum of 8, so there is nothing to
    // explain in a tooltip.
    QVERIFY(model.index(2, 5).data(Qt::ToolTipRole).isNull());
    QCOMPARE(text(1, 1), QStringLiteral("—"));
    QCOMPARE(text(1, 3), QStringLiteral("—"));
    QCOMPARE(text(1, 5), QStringLiteral("—"));
    QCOMPARE(model.index(1, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(AMBER_DIM));
    QCOMPARE(model.index(1, 5).data(Qt::ToolTipRole).toString(), QStringLiteral("3 prior obs < 8 — σ not yet meaningful"));
    // A missing observation count is worded as 0, while young above reports its real 3.
    QCOMPARE(model.index(0, 5).data(Qt::ToolTipRole).toString(), QStringLiteral("0 prior obs < 8 — σ not yet meaningful"));
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Std srp"));
}

void TestEcsuPanel::opening_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("title");
    // Thirteen rows are the built-in list. JP is on it but unchecked by default, so naming it adds
    // a check and no row; EU is already checked, so it only moves the selection.
    QTest::newRow("bare") << QStringList{} << QStringList{"US", "EU", "UK"} << "US" << 13 << "ECSU";
    QTest::newRow("JP") << QStringList{"jp"} << QStringList{"US", "EU", "UK", "JP"} << "JP" << 13 << "ECSU JP";
    QTest::newRow("EU") << QStringList{"EU"} << QStringList{"US", "EU", "UK"} << "EU" << 13 << "ECSU EU";
    QTest::newRow("GB off the list") << QStringList{"GB"} << QStringList{"US", "EU", "UK", "GB"} << "GB" << 14 << "ECSU GB";
}

void TestEcsuPanel::opening()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, checked);
    QFETCH(QString, selected);
    QFETCH(int, rows);
    QFETCH(QString, title);
    // The server's counter runs on across tests, so only the increase from here means anything.
    const int asked = fx_.server().answered("GET", PATH);
    auto p = fx_.open<EcsuPanel>(QString(), PanelFixture::Opening{args});
    // GB is checked and asked for but draws no line, so it expects 3 lines from 4 requests, while
    // JP expects 4 from 4.
    const int lines = selected == QLatin1String("JP") ? 4 : 3;
    QVERIFY(fx_.wait_painted(*p, [&] {
        return fx_.server().answered("GET", PATH) == asked + checked.size() && chart(*p)->series_count() == lines;
    }));
    QCOMPARE(p->checked_codes(), checked);
    QCOMPARE(codes(box(*p, "releases_box")), checked);
    QCOMPARE(box(*p, "releases_box")->currentData().toString(), selected);
    QCOMPARE(list(*p)->count(), rows);
    // A code off the list is appended at the end; otherwise CN stays last.
    QCOMPARE(list(*p)->item(rows - 1)->text(), rows == 14 ? QStringLiteral("GB") : QStringLiteral("CN"));
    QCOMPARE(p->display_title(), title);
    // The feed has no GB (it is UK there): asked for as sent, it draws nothing and lists nothing.
    if (selected == QLatin1String("GB")) {
        QTRY_COMPARE(status(*p), QStringLiteral("3 composites plotted · GB: no releases stored in range"));
        QCOMPARE(table(*p)->rowCount(), 0);
    } else {
        QTRY_VERIFY2(status(*p).startsWith(QStringLiteral("%1 composites plotted · ").arg(lines)), qPrintable(status(*p)));
    }
}

void TestEcsuPanel::range_moves_the_window_only()
{
    auto p = open({}, 3);
    QVERIFY(p);
    const auto window = chart(*p)->applied_window();
    QVERIFY(window);
    // Taken once, so the windows of both ranges are measured from the same newest point.
    const auto extents = chart(*p)->data_extents();
    // The window ends at the newest composite point (and the kit's small pad) and reaches 366
    // days back from it.
    const double day = 86400.0;
    // The right edge must lie less than 5 days past the newest point and the left edge within 5
    // days of the asked distance. For 183 days the left edge may fall between 178 and 188 days
    // back. No window at all counts as a failure.
    const auto spans = [&](double days) {
        const auto w = chart(*p)->applied_window();
        return w && w->second >= *extents.x_max && w->second - *extents.x_max < 5 * day &&
               std::abs((*extents.x_max - w->first) - days * day) < 5 * day;
    };
    QVERIFY(spans(366));
    const int year_rows = table(*p)->rowCount();
    const int asked = fx_.server().answered("GET", PATH);

    box(*p, "range_box")->setCurrentText(QStringLiteral("6M"));
    QVERIFY(spans(183));
    // The table is filtered from today's date, whereas the chart counts back from its newest
    // point.
    const QString since = app_clock::today().addDays(-183).toString(Qt::ISODate);
    QVERIFY(table(*p)->rowCount() < year_rows);
    // ISO dates sort as text, and a row from the boundary day passes because its text continues
    // with the time after an equal date.
    for (int r = 0; r < table(*p)->rowCount(); ++r) QVERIFY(table(*p)->index(r, 0).data().toString() >= since);
    QVERIFY(status(*p).endsWith(QStringLiteral("US: %1 releases").arg(table(*p)->rowCount())));
    QCOMPARE(fx_.server().answered("GET", PATH), asked);

    // A manual zoom clears the range and keeps the table's filter.
    const int six_month_rows = table(*p)->rowCount();
    // Emitting the chart's signal directly takes the place of a mouse zoom.
    emit chart(*p)->window_diverged();
    QCOMPARE(box(*p, "range_box")->currentIndex(), -1);
    QCOMPARE(table(*p)->rowCount(), six_month_rows);
    // The box has no selection now, so this choice is a change and sets the range again. More rows
    // than in the first year show that the load holds older releases too.
    box(*p, "range_box")->setCurrentText(QStringLiteral("2Y"));
    QVERIFY(table(*p)->rowCount() > year_rows);
}

void TestEcsuPanel::unchecking_every_country()
{
    auto p = open({}, 3);
    QVERIFY(p);
    // The comparisons below follow without a wait, so each uncheck has to update the chart, the
    // box and the table before it returns.
    for (int i = 0; i < list(*p)->count(); ++i) list(*p)->item(i)->setCheckState(Qt::Unchecked);
    QCOMPARE(chart(*p)->series_count(), 0);
    QCOMPARE(box(*p, "releases_box")->count(), 0);
    QCOMPARE(table(*p)->rowCount(), 0);
    QCOMPARE(status(*p), QStringLiteral("0 composites plotted"));
    // Checking one again draws from what the load fetched, asking nothing.
    const int asked = fx_.server().answered("GET", PATH);
    // Item 1 is EU. As the only checked country it also becomes the selected one in the releases
    // box.
    list(*p)->item(1)->setCheckState(Qt::Checked);
    QCOMPARE(chart(*p)->series_count(), 1);
    QCOMPARE(box(*p, "releases_box")->currentData().toString(), QStringLiteral("EU"));
    QVERIFY(status(*p).startsWith(QStringLiteral("1 composites plotted · EU (euro area): ")));
    QCOMPARE(fx_.server().answered("GET", PATH), asked);
}

void TestEcsuPanel::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // Fills path, kind and expected status for each fault; the text given here is for an answer
    // with wrong types.
    add_fault_rows("surprises", {.wrong_types = "malformed answer"}, PATH);
}

void TestEcsuPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // Set before the panel opens, so that its very first load meets the fault.
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<EcsuPanel>(QString(), PanelFixture::Opening{{}});
    // The fetched variable hides the helper of the same name, hence the leading colons.
    QTRY_VERIFY2_WITH_TIMEOUT(::status(*p).contains(status), qPrintable(::status(*p)), 20000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QVERIFY(box(*p, "range_box")->isEnabled());
    QVERIFY(list(*p)->isEnabled());
    QCOMPARE(chart(*p)->series_count(), 0);
    QVERIFY(fx_.clear_faults());
    // The same panel must recover, not only a new one.
    p->reload();
    QVERIFY(fx_.wait_painted(*p, [&] { return chart(*p)->series_count() == 3 && table(*p)->rowCount() > 0; }, 20000));
}

QTEST_MAIN(TestEcsuPanel)
#include "test_ecsu_panel.moc"
