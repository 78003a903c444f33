// NKOM typed into a started terminal: the municipality browser lists every municipality of
// the stand-in, fits a quarter-screen dock and is grabbed at 1500×900 and in a half-width
// split; then searched, filtered by county and sorted as a user does it, and one
// municipality's chart, picked by a click on its row, grabbed to an image.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include "functions/macro/nkom_panel.h"
#include "shell/main_window.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/blocks.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

bool painted(Panel* p)
{
    auto* nkom = qobject_cast<NkomPanel*>(p);
    if (!nkom || !nkom->settled()) return false;
    const auto* chart = p->findChild<MultiLineChart*>(QStringLiteral("chart"));
    if (!chart || chart->series_count() != 1) return false;
    // The rail's tables were filled by the last answers: wait for the body to give the rail
    // the width it asks for, and for its tables to take their columns' widths.
    if (const auto* rail = p->findChild<QWidget*>(QStringLiteral("rail")); rail && rail->parentWidget()) {
        const QWidget* area = rail->parentWidget()->parentWidget();
        if (area && area->width() < area->sizeHint().width()) return false;
        for (const QTableView* table : rail->findChildren<QTableView*>())
            if (table->horizontalScrollBar()->isVisible()) return false;
    }
    return true;
}

// The board's texts in `column` as shown: the search and the county hide rows.
QStringList shown_column(Panel* p, int column)
{
    const auto* view = p->findChild<QTableView*>(QStringLiteral("board_view"));
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (!view->isRowHidden(r)) out << view->model()->index(r, column).data().toString();
    return out;
}

QStringList shown_codes(Panel* p) { return shown_column(p, 0); }

}  // namespace

class TestNkomCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void browser_from_the_command_bar()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(QStringLiteral("nkom"), QStringLiteral("NKOM"), painted, QStringLiteral("NKOM"), 30000);
        QVERIFY(panel);
        QVERIFY2(!panel->status_label()->text().contains(QStringLiteral(": ")), qPrintable(panel->status_label()->text()));
        QCOMPARE(shown_codes(panel).size(), 357);
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
        const QStringList faults = fit_faults(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void searched_filtered_sorted_and_charted()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(QStringLiteral("NKOM"));
        Panel* panel = started.wait_for_panel(QStringLiteral("NKOM"), painted, 30000);
        QVERIFY(panel);

        // Typed into the search field: a code fragment keeps every code holding it.
        auto* search = panel->findChild<QLineEdit*>(QStringLiteral("search"));
        QTest::keyClicks(search, QStringLiteral("50"));
        const QStringList fifty = shown_codes(panel);
        QVERIFY(!fifty.isEmpty());
        for (const QString& c : fifty) QVERIFY2(c.contains(QStringLiteral("50")), qPrintable(c));
        search->clear();

        // A county, then the name sort.
        auto* county = panel->findChild<QComboBox*>(QStringLiteral("county"));
        county->setCurrentIndex(county->findText(QStringLiteral("50 Trøndelag")));
        const QStringList trondelag = shown_codes(panel);
        QCOMPARE(trondelag.size(), 38);
        for (const QString& c : trondelag) QVERIFY2(c.startsWith(QStringLiteral("50")), qPrintable(c));
        auto* sort = panel->findChild<QComboBox*>(QStringLiteral("sort"));
        sort->setCurrentIndex(sort->findText(QStringLiteral("kommune")));
        auto* view = panel->findChild<QTableView*>(QStringLiteral("board_view"));
        const QStringList names = shown_column(panel, 1);
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toCaseFolded() < b.toCaseFolded(); });
        QCOMPARE(names, sorted);

        // A click on Trondheim's row charts its permits.
        int row = -1;
        for (int r = 0; r < view->model()->rowCount() && row < 0; ++r)
            if (!view->isRowHidden(r) && view->model()->index(r, 0).data().toString() == QLatin1String("5001")) row = r;
        QVERIFY(row >= 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 1)).center());
        auto* metric = panel->findChild<QComboBox*>(QStringLiteral("metric"));
        metric->setCurrentIndex(metric->findText(QStringLiteral("permits (4Q sum)")));
        const auto* box = panel->findChild<SectionBox*>(QStringLiteral("chart_box"));
        const auto* chart = panel->findChild<MultiLineChart*>(QStringLiteral("chart"));
        const auto charted = [&] {
            return box->title_text() == QStringLiteral("TRONDHEIM — PERMITS (4Q SUM)") && chart->series_count() == 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(charted(), 15000);
        QVERIFY(started.grab_full_and_half(panel, QStringLiteral("NKOM_trondheim_permits"), charted));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestNkomCommands)
#include "test_nkom_commands.moc"
