// The heat-tinted boards typed into a started terminal: the heat map of an index's members,
// the world trends board and the sector returns of an index run through the command bar
// against the stand-in, show their data, and are grabbed at 1500×900 and in a half-width split.
#include <QtTest>

#include <QLabel>
#include <QTableView>

#include "functions/markets/grr_panel.h"
#include "functions/markets/imap_panel.h"
#include "functions/markets/wt_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"

using namespace functions::markets;

namespace {

bool ready(Panel* p)
{
    if (auto* imap = qobject_cast<ImapPanel*>(p))
        return load_landed(imap->status_label()) && find_named<ImapModel>(*imap, "grid_model")->rowCount() > 0 && find_named<BoardModel>(*imap, "sector_model")->rowCount() > 0;
    if (auto* wt = qobject_cast<WtPanel*>(p))
        return wt->status_label()->text().endsWith(QStringLiteral(" rows · stored data only")) && find_named<BoardModel>(*wt, "summary_model")->rowCount() == 3;
    if (auto* grr = qobject_cast<GrrPanel*>(p)) return load_landed(grr->status_label()) && find_named<GrrModel>(*grr, "board_model")->rowCount() > 0;
    return false;
}

}  // namespace

class TestHeatmapCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("status");  // what the status line holds once the data is in
        QTest::newRow("IMAP") << "GSPC:INDX IMAP" << "IMAP_GSPC" << " members · EOD ";
        QTest::newRow("WT") << "WT" << "WT" << " rows · stored data only";
        QTest::newRow("GRR") << "OSEBX:INDX GRR" << "GRR_OSEBX" << " members with data · EOD ";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        QFETCH(QString, status);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        const QString mnemonic = command.section(QLatin1Char(' '), -1);
        Panel* panel = started.wait_for_panel(mnemonic, ready);
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->text().contains(status), qPrintable(panel->status_label()->text()));
        // In a half-width dock the rail leaves the tiles and the board their width: IMAP's
        // sectors stand under the tiles, WT's blocks above the board.
        const auto placed = [panel](const QWidget* w) { return QRect(w->mapTo(panel, QPoint()), w->size()); };
        const auto laid_out = [panel, placed] {
            if (panel->width() > 1000) return true;
            if (qobject_cast<ImapPanel*>(panel)) {
                const auto* sectors = find_named<BoardModel>(*panel, "sector_model");
                for (const QTableView* view : panel->findChildren<QTableView*>())
                    if (view->model() == sectors)
                        return placed(view).top() > placed(find_named<QTableView>(*panel, "imapGrid")).bottom();
                return false;
            }
            if (qobject_cast<WtPanel*>(panel))
                return placed(find_named<QWidget>(*panel, "basis_block")).bottom() <
                       placed(find_named<QTableView>(*panel, "board_view")).top();
            return true;
        };
        QVERIFY(started.grab_full_and_half(panel, image, laid_out));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestHeatmapCommands)
#include "test_heatmap_commands.moc"
