// ECST against the stand-in: the arguments pick country and category in either order, the
// latest-prints strip follows the country (and drops an answer for a country no longer
// selected), checks survive filter changes and are capped at eight, the strip checks its
// series, and the error paths with the stand-in's faults.
#include <QtTest>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTableView>

#include "core/api_client.h"
#include "functions/macro/ecst_panel.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

// Drives the series browser through its combo boxes, checkable list and latest-prints strip, and
// reads the outcome from the status line, the chart and the item models. List and strip are loaded
// by separate requests, so open() waits for both when a country is selected. Checked series are
// held by key apart from the list, which is why they outlive a change of filter. The fixture and
// its server are shared by the tests, and faults are cleared after each one.
QString status(const EcstPanel& p) { return p.status_label()->text(); }
QComboBox* box(const EcstPanel& p, const char* name) { return p.findChild<QComboBox*>(QString::fromLatin1(name)); }
QListWidget* list(const EcstPanel& p) { return p.findChild<QListWidget*>(QStringLiteral("series_list")); }
QTableView* strip(const EcstPanel& p) { return p.findChild<QTableView*>(QStringLiteral("strip_view")); }
MultiLineChart* chart(const EcstPanel& p) { return p.findChild<MultiLineChart*>(QStringLiteral("chart")); }
int strip_rows(const EcstPanel& p) { return strip(p)->model()->rowCount(); }

// Finds a row by the series key stored in its user data, not by its text. Null means the current
// filters do not list the series, which checks_are_kept_and_capped() uses as a result in its own
// right.
QListWidgetItem* item_of(const EcstPanel& p, const QString& key)
{
    for (int i = 0; i < list(p)->count(); ++i)
        if (list(p)->item(i)->data(Qt::UserRole).toString() == key) return list(p)->item(i);
    return nullptr;
}

}  // namespace

class TestEcstPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(fx_.start());
        fx_.api().set_timeouts_for_testing(2.0, 2.0);
    }
    // Also runs after a data row that failed before its own clean-up, so the next one starts with
    // a server that answers normally.
    void cleanup() { QVERIFY(fx_.clear_faults()); }

    void arguments_data();
    void arguments();
    void strip_follows_the_country();
    void checks_are_kept_and_capped();
    void strip_click_checks_a_listed_series();
    void faults_data();
    void faults();

private:
    // Pass strip_expected as false when no single country is selected: the strip then stays empty,
    // and waiting for its rows would end in a timeout and a null result.
    std::unique_ptr<EcstPanel> open(const QStringList& args, bool strip_expected)
    {
        auto p = fx_.open<EcstPanel>(QString(), PanelFixture::Opening{args});
        const bool ok = fx_.wait_painted(*p, [&] {
            return status(*p).contains(QStringLiteral(" series · ")) && (!strip_expected || strip_rows(*p) > 0);
        });
        if (!ok) qWarning() << "ECST status:" << status(*p);
        // The move is needed because a conditional expression would otherwise copy the unique_ptr,
        // which does not compile.
        return ok ? std::move(p) : nullptr;
    }
    PanelFixture fx_;
};

// "XX" is neither a country nor a category, so both boxes stay on "all". In the last row "cpi" has
// already filled the category, so "labour" changes nothing.
void TestEcstPanel::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("category");
    QTest::newRow("country") << QStringList{"US"} << "US" << "all";
    QTest::newRow("country then category") << QStringList{"us", "CPI"} << "US" << "cpi";
    QTest::newRow("category then country") << QStringList{"CPI", "US"} << "US" << "cpi";
    QTest::newRow("neither") << QStringList{"XX"} << "all" << "all";
    QTest::newRow("a third is ignored") << QStringList{"NO", "cpi", "labour"} << "NO" << "cpi";
}

void TestEcstPanel::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, country);
    QFETCH(QString, category);
    auto p = open(args, country != QLatin1String("all"));
    QVERIFY(p);
    QCOMPARE(box(*p, "country_box")->currentText(), country);
    QCOMPARE(box(*p, "category_box")->currentText(), category);
    QCOMPARE(box(*p, "country_box")->itemText(0), QStringLiteral("all"));
    // Every listed row matches both filters, and the status counts them and their stale ones.
    int stale = 0;
    for (int i = 0; i < list(*p)->count(); ++i) {
        const QString text = list(*p)->item(i)->text();
        // A row's text starts with its country and two spaces, so "US  " cannot match another
        // country's row.
        if (country != QLatin1String("all")) QVERIFY2(text.startsWith(country + QStringLiteral("  ")), qPrintable(text));
        stale += text.endsWith(QStringLiteral("⚠ STALE")) ? 1 : 0;
    }
    // Both numbers are counted from the rows themselves, so the test does not depend on how many
    // series the server holds.
    QCOMPARE(status(*p), QStringLiteral("%1 series · %2 stale").arg(list(*p)->count()).arg(stale));
    QCOMPARE(strip(*p)->isVisible(), country != QLatin1String("all"));
}

void TestEcstPanel::strip_follows_the_country()
{
    auto p = open({"US"}, true);
    QVERIFY(p);
    // Two changes before either answer lands: only the later country's strip is drawn.
    box(*p, "country_box")->setCurrentText(QStringLiteral("GB"));
    box(*p, "country_box")->setCurrentText(QStringLiteral("NO"));
    // True when the strip has as many rows as the list and each title, cut before " [", begins a
    // list row after "NO  ". A strip filled for GB would fail, since the prefix searched for is
    // Norway's.
    const auto titles_listed = [&] {
        const auto* m = strip(*p)->model();
        if (m->rowCount() != list(*p)->count()) return false;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString title = m->index(r, 0).data().toString().section(QStringLiteral(" ["), 0, 0);
            bool listed = false;
            for (int i = 0; i < list(*p)->count() && !listed; ++i)
                listed = list(*p)->item(i)->text().startsWith(QStringLiteral("NO  %1  [").arg(title));
            if (!listed) return false;
        }
        return true;
    };
    // With list and strip both empty the lambda would be true without comparing anything, so at
    // least one row is required too.
    QVERIFY(fx_.wait_painted(*p, [&] { return strip_rows(*p) > 0 && titles_listed(); }));
    // The GB answer, asked for in between, never replaces NO's.
    QTest::qWait(300);
    QVERIFY(titles_listed());
    const auto* model = strip(*p)->model();
    // A row without a previous print shows dashes in Prev and Δ; a present one a signed Δ.
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString prev = model->index(r, 2).data().toString();
        const QString delta = model->index(r, 3).data().toString();
        // Compares two yes-or-no answers: either both cells show a dash or neither does.
        QCOMPARE(prev == QStringLiteral("—"), delta == QStringLiteral("—"));
        if (delta != QStringLiteral("—")) QVERIFY2(delta.startsWith('+') || delta.startsWith('-'), qPrintable(delta));
    }
    // "all" hides the strip at once and forgets its rows.
    box(*p, "country_box")->setCurrentText(QStringLiteral("all"));
    // Checked without waiting, since hiding and clearing must not depend on a server answer.
    QVERIFY(!strip(*p)->isVisible());
    QCOMPARE(strip_rows(*p), 0);
    // The export has no rows to write now and says so in the status.
    p->export_csv();
    QCOMPARE(status(*p), QStringLiteral("nothing to export"));
}

void TestEcstPanel::checks_are_kept_and_capped()
{
    auto p = open({"US", "rates"}, true);
    QVERIFY(p);
    // Eight series fill the limit and a ninth is needed to be refused, so the category must list
    // at least nine.
    QVERIFY(list(*p)->count() >= 9);
    // The key is kept and not the item, because the item leaves the list when the category
    // changes.
    const QString first = list(*p)->item(0)->data(Qt::UserRole).toString();
    for (int i = 0; i < 8; ++i) {
        list(*p)->item(i)->setCheckState(Qt::Checked);
        // Waits for each series before checking the next: i = 0 expects "1 series plotted" and i =
        // 7 expects "8 series plotted".
        QVERIFY(fx_.wait_painted(*p, [&] { return status(*p) == QStringLiteral("%1 series plotted").arg(i + 1); }));
    }
    QCOMPARE(chart(*p)->series_count(), 8);
    // The ninth is refused and shows unchecked.
    list(*p)->item(8)->setCheckState(Qt::Checked);
    // Compared at once, as the refusal is decided in the client and needs no request.
    QCOMPARE(status(*p), QStringLiteral("at most 8 series"));
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(list(*p)->item(8)->checkState(), Qt::Unchecked);
    QCOMPARE(p->checked_keys().size(), 8);

    // A filter that hides the checked series keeps them drawn; listing them again shows them checked.
    box(*p, "category_box")->setCurrentText(QStringLiteral("labour"));
    QCOMPARE(chart(*p)->series_count(), 8);
    // Shows that the filter really removed the row, so the check mark found later was restored
    // from the kept keys.
    QVERIFY(!item_of(*p, first));
    box(*p, "category_box")->setCurrentText(QStringLiteral("rates"));
    QCOMPARE(item_of(*p, first)->checkState(), Qt::Checked);

    // Unchecking all of them empties the chart and leaves the status as it was.
    for (int i = 7; i >= 1; --i) list(*p)->item(i)->setCheckState(Qt::Unchecked);
    QCOMPARE(status(*p), QStringLiteral("1 series plotted"));
    const QString before = QStringLiteral("kept");
    // A marker text that the panel would not write itself: if it is still there after the last
    // uncheck, the status was left alone.
    p->show_status(before);
    list(*p)->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(chart(*p)->series_count(), 0);
    QCOMPARE(status(*p), before);
}

void TestEcstPanel::strip_click_checks_a_listed_series()
{
    auto p = open({"NO"}, true);
    QVERIFY(p);
    QTableView* view = strip(*p);
    const QModelIndex cell = view->model()->index(0, 4);
    // The signal is emitted directly, so the test needs no mouse position. This click is on column
    // 4 and the later one on column 0, so the response is not tied to the title column.
    emit view->clicked(cell);
    QVERIFY(fx_.wait_painted(*p, [&] { return status(*p) == QStringLiteral("1 series plotted"); }));
    QCOMPARE(p->checked_keys().size(), 1);
    QVERIFY(p->checked_keys().first().startsWith(QStringLiteral("NO.")));
    // A row whose series the category hides does nothing.
    box(*p, "category_box")->setCurrentText(QStringLiteral("cpi"));
    // The category narrows the list but not the strip, so the strip should still hold series that
    // the list no longer shows.
    QVERIFY(fx_.wait_painted(*p, [&] { return strip_rows(*p) > 1; }));
    // Stays at -1 until a strip row is found whose title is in no list row; the loop then ends.
    int hidden = -1;
    for (int r = 0; r < view->model()->rowCount() && hidden < 0; ++r) {
        const QString title = view->model()->index(r, 0).data().toString();
        bool listed = false;
        for (int i = 0; i < list(*p)->count(); ++i)
            listed = listed || list(*p)->item(i)->text().contains(title.section(QStringLiteral(" ["), 0, 0));
        if (!listed) hidden = r;
    }
    QVERIFY(hidden >= 0);
    emit view->clicked(view->model()->index(hidden, 0));
    // Still the one series from the first click: clicking the hidden row neither added a series
    // nor dropped it.
    QCOMPARE(p->checked_keys().size(), 1);
}

// Both requests are sent when a panel opens on a country, so the same test body serves either
// path.
void TestEcstPanel::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("catalog", {.wrong_types = "catalog: malformed answer"}, "/v1/macro/series");
    add_fault_rows("latest", {.wrong_types = "latest: malformed answer"}, "/v1/macro/latest");
}

void TestEcstPanel::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // Set before the panel opens, so its very first load meets the fault.
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<EcstPanel>(QString(), PanelFixture::Opening{{"US"}});
    QTRY_VERIFY2_WITH_TIMEOUT(::status(*p).contains(status), qPrintable(::status(*p)), 20000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    // After a failed load the country box and the list must still accept input.
    QVERIFY(box(*p, "country_box")->isEnabled());
    QVERIFY(list(*p)->isEnabled());
    QVERIFY(fx_.clear_faults());
    p->reload();
    // Recovery counts only when both parts are back: rows in the strip and the series count in the
    // status.
    QVERIFY(fx_.wait_painted(*p, [&] { return strip_rows(*p) > 0 && ::status(*p).contains(QStringLiteral(" series · ")); }, 20000));
}

QTEST_MAIN(TestEcstPanel)
#include "test_ecst_panel.moc"
