// The credit functions typed into a started terminal: "BSRC", a bond opened from it in BDES by
// a double-click, "AAPL DRSK", "SOVR" and "CSDR" run through the command bar against the
// stand-in, show their panels with data, and are grabbed at 1500x900 and in a half-width split.
#include <QtTest>

#include <QLabel>
#include <QTableView>

#include "functions/credit/bdes_panel.h"
#include "functions/credit/bsrc_panel.h"
#include "functions/credit/drsk_panel.h"
#include "functions/credit/sovereign_credit_panel.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/field_grid.h"
#include "widgets/look.h"

using namespace functions::credit;

namespace {

// Whether the panel shows what its answers bring.
bool painted(Panel* panel)
{
    if (auto* bsrc = qobject_cast<BsrcPanel*>(panel))
        return bsrc->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0 && bsrc->status_label()->text().contains(QStringLiteral(" matched"));
    if (auto* bdes = qobject_cast<BdesPanel*>(panel))
        return bdes->status_label()->text().endsWith(QStringLiteral("terms only — no price, no yield"));
    if (auto* drsk = qobject_cast<DrskPanel*>(panel)) {
        // Every input prefilled: the balance sheet, the metrics, the closes and the rate curve are in.
        const auto* inputs = drsk->findChild<FieldGrid*>(QStringLiteral("fields"));
        if (!inputs) return false;
        for (const DrskField& f : DRSK_FIELDS())
            if (inputs->text(f.key).isEmpty()) return false;
        return true;
    }
    if (auto* sov = qobject_cast<SovereignCreditPanel*>(panel)) return sov->main_model()->rowCount() > 0;
    return false;
}

}  // namespace

class TestCreditCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("drill");  // open the first bond of the search in BDES
        QTest::newRow("BSRC") << "BSRC" << "BSRC" << "" << false;
        QTest::newRow("BDES from BSRC") << "BSRC" << "BDES" << "" << true;
        QTest::newRow("DRSK") << "AAPL DRSK" << "DRSK" << "AAPL" << false;
        QTest::newRow("SOVR") << "SOVR" << "SOVR" << "" << false;
        QTest::newRow("CSDR") << "CSDR" << "CSDR" << "" << false;
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, symbol);
        QFETCH(bool, drill);

        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        terminal.type_command(command);

        Panel* panel = terminal.wait_for_panel(command.section(QLatin1Char(' '), -1), painted);
        QVERIFY(panel);
        QString bond;
        if (drill) {
            auto* bsrc = qobject_cast<BsrcPanel*>(panel);
            QVERIFY(bsrc);
            // A bond with a description and both names, so the blocks show what they can.
            auto* model = bsrc->findChild<BoardModel*>(QStringLiteral("board_model"));
            int row = 0;
            for (int r = 0; r < model->rowCount(); ++r)
                if (model->index(r, 7).data().toString() != QStringLiteral("—") && model->index(r, 9).data().toString() != QStringLiteral("—")) {
                    row = r;
                    break;
                }
            bond = model->index(row, 0).data().toString();
            QTableView* board = bsrc->findChild<QTableView*>(QStringLiteral("board"));
            board->scrollTo(model->index(row, 0));
            QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, board->visualRect(model->index(row, 0)).center());
            QTest::mouseDClick(board->viewport(), Qt::LeftButton, {}, board->visualRect(model->index(row, 0)).center());
            QVERIFY((panel = terminal.wait_for_panel(mnemonic, painted)));
            QCOMPARE(panel->display_title(), QStringLiteral("BDES %1").arg(bond));
        }
        QCOMPARE(panel->MNEMONIC(), mnemonic);
        if (!symbol.isEmpty()) QCOMPARE(panel->security()->symbol(), symbol);
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN, qPrintable(panel->status_label()->text()));
        QString image = mnemonic;
        if (!symbol.isEmpty()) image += QLatin1Char('_') + symbol;
        if (!bond.isEmpty()) image += QLatin1Char('_') + bond;
        QVERIFY(terminal.grab_full_and_half(panel, image, [panel] { return painted(panel); }));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestCreditCommands)
#include "test_credit_commands.moc"
