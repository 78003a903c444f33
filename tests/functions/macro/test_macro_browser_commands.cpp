// The statistics browser, the forecasts, the surprises and the world monitor typed into a
// started terminal: each command runs through the command bar on the real function table
// against the stand-in, waits for its panel painted with data, and is grabbed at 1500×900 and
// in a half-width split; each fits a quarter-screen dock.
#include <QtTest>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include "functions/macro/ecfc_panel.h"
#include "functions/macro/ecst_panel.h"
#include "functions/macro/ecsu_panel.h"
#include "functions/macro/wem_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/look.h"
#include "widgets/multi_line_chart.h"

using namespace functions::macro;

namespace {

// A view that does not exist yet, or has no model yet, counts as zero rows, so a polling condition
// reads it as "not there yet" instead of crashing on a null pointer.
int rows_of(Panel* p, const char* view)
{
    auto* v = p->findChild<QTableView*>(QString::fromLatin1(view));
    return v && v->model() ? v->model()->rowCount() : 0;
}

// A missing chart likewise counts as zero lines.
int lines_of(Panel* p)
{
    auto* chart = p->findChild<MultiLineChart*>(QStringLiteral("chart"));
    return chart ? chart->series_count() : 0;
}

// Settled means that loading is over, not that it worked: an error text, or a label still empty,
// passes as well. That is why callers pair it with row and line counts, and why the tone of the
// status is checked separately once the panel is open.
bool settled(Panel* p) { return !p->status_label()->text().startsWith(QLatin1String("loading")); }

}  // namespace

class TestMacroBrowserCommands : public QObject {
    Q_OBJECT

private slots:
    // One server serves all the tests here, while each data row builds its own terminal from the
    // same address and token, so no window state carries over between commands.
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("image");
        // The mnemonic column names the panel to wait for, which is not the typed text: both ECST
        // commands land on the same kind of panel and differ in their arguments, so each has its
        // own image name.
        QTest::newRow("ECST US") << "ECST US" << "ECST" << "ECST_US";
        QTest::newRow("ECST NO cpi") << "ECST NO cpi" << "ECST" << "ECST_NO_cpi";
        QTest::newRow("ECFC") << "ECFC" << "ECFC" << "ECFC";
        QTest::newRow("ECFC US") << "ECFC US" << "ECFC" << "ECFC_US";
        QTest::newRow("ECSU") << "ECSU" << "ECSU" << "ECSU";
        QTest::newRow("WEM") << "WEM" << "WEM" << "WEM";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, image);

        // Each mnemonic has its own proof of data, because the panels fill different views. ECSU
        // must show exactly three lines, so a chart with two composites drawn keeps the wait
        // going. Whatever is not named here falls through to the two tables of WEM.
        const auto painted = [mnemonic](Panel* p) {
            if (!settled(p)) return false;
            if (mnemonic == QLatin1String("ECST")) return rows_of(p, "strip_view") > 0;
            if (mnemonic == QLatin1String("ECFC")) return lines_of(p) > 0 && rows_of(p, "table_view") > 0;
            if (mnemonic == QLatin1String("ECSU")) return lines_of(p) == 3 && rows_of(p, "releases_view") > 0;
            return rows_of(p, "grid_view") > 0 && rows_of(p, "detail_view") > 0;
        };
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        Panel* panel = terminal.open_and_grab(command, mnemonic, painted, image, 30000);
        // A null panel fails the check below without a reason. The width, size hints and text of
        // each combo box are printed first, since a box that demands too much width is hard to
        // spot from the failure alone.
        if (!panel)
            for (Panel* p : terminal->findChildren<Panel*>())
                for (QComboBox* b : p->findChildren<QComboBox*>())
                    qWarning() << b->objectName() << b->width() << b->sizeHint() << b->minimumSizeHint() << b->currentText();
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN,
                 qPrintable(panel->status_label()->text()));
        // Too wide a minimum would force a narrow dock to grow, so the limit is on the hint and
        // not on the present width.
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
        const QStringList faults = cut_figures(panel) + clipped_figure_labels(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // A rates board's "ECST {country} {category}" lands on the browser with both selected.
    void rates_drill_lands_in_the_browser()
    {
        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        terminal.type_command(QStringLiteral("ECST US policy_rate"));
        // The boxes are read only after the strip has rows, so the selection compared is the one
        // the data was loaded for.
        Panel* panel = terminal.wait_for_panel(QStringLiteral("ECST"), [](Panel* p) { return rows_of(p, "strip_view") > 0; });
        QVERIFY(panel);
        QCOMPARE(panel->findChild<QComboBox*>(QStringLiteral("country_box"))->currentText(), QStringLiteral("US"));
        QCOMPARE(panel->findChild<QComboBox*>(QStringLiteral("category_box"))->currentText(), QStringLiteral("policy_rate"));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestMacroBrowserCommands)
#include "test_macro_browser_commands.moc"
