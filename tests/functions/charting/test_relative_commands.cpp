// CORR and BETA typed into a started terminal: "MOWI:OL CORR SALM:OL DNB:OL" and "AAPL BETA"
// run through the command bar against the stand-in, paint the server's matrix and fit, and are
// grabbed at 1500x900 and in a half-width split.
#include <QtTest>

#include <QLabel>

#include "functions/charting/beta_panel.h"
#include "functions/charting/corr_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/blocks.h"
#include "widgets/elided_label.h"
#include "widgets/panel_frame.h"

using namespace functions::charting;

namespace {

bool painted(Panel* panel)
{
    if (auto* corr = qobject_cast<CorrPanel*>(panel)) return corr->answer() && find_named<MatrixModel>(corr, "matrix_model")->rowCount() > 1;
    if (auto* beta = qobject_cast<BetaPanel*>(panel)) return beta->answer() && beta->answer()->fit;
    return false;
}

// The texts of the panel cut short: its status line and any button label drawn elided.
QStringList cut_texts(Panel* panel)
{
    QStringList cut;
    if (auto* status = qobject_cast<ElidedLabel*>(panel->status_label()); status && status->is_elided()) cut << status->text();
    for (ElidedButton* b : panel->findChildren<ElidedButton*>())
        if (b->isVisible() && b->shown_text() != b->text()) cut << b->text();
    return cut;
}

}  // namespace

class TestRelativeCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("status");  // a piece the status line reads once drawn
        QTest::addColumn<QString>("image");
        QTest::newRow("CORR") << "MOWI:OL CORR SALM:OL DNB:OL" << "CORR" << "3 of 3 names · 3 pairs · 1Y daily"
                              << "CORR_MOWI_OL";
        QTest::newRow("BETA") << "AAPL BETA" << "BETA" << " obs · vs ^GSPC · 5Y weekly" << "BETA_AAPL";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, status);
        QFETCH(QString, image);

        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        terminal.type_command(command);

        Panel* panel = terminal.wait_for_panel(mnemonic, painted, 20000);
        QVERIFY(panel);
        QVERIFY(panel->status_label());
        QTRY_VERIFY2(panel->status_label()->text().contains(status), qPrintable(panel->status_label()->text()));
        if (auto* corr = qobject_cast<CorrPanel*>(panel)) {
            // A click on an off-diagonal cell draws the pair's rolling correlation under the grid.
            corr->click_cell(0, 2);
            QTRY_VERIFY_WITH_TIMEOUT(find_named<SectionBox>(corr, "chart_block")->isVisible(), 15000);
        }
        QVERIFY(terminal.grab_full_and_half(panel, image, [panel] { return painted(panel) && cut_texts(panel).isEmpty(); }));
        QCOMPARE(cut_texts(panel), QStringList());
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestRelativeCommands)
#include "test_relative_commands.moc"
