// The credit functions typed into a started terminal: "BSRC", a bond opened from it in BDES by
// a double-click, "AAPL DRSK", "SOVR" and "CSDR" run through the command bar against the
// stand-in, show their panels with data, and are grabbed at 1500x900 and in a half-width split.
#include <QtTest>

#include <QLabel>
#include <QSplitter>
#include <QTableView>

#include "functions/credit/bdes_panel.h"
#include "functions/credit/bsrc_panel.h"
#include "functions/credit/drsk_panel.h"
#include "functions/credit/sovereign_credit_panel.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "widgets/board_model.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/field_grid.h"
#include "widgets/look.h"
#include "widgets/navigation/command_bar.h"

using namespace functions::credit;

namespace {

// Whether the panel shows what its answers bring.
bool painted(Panel* panel)
{
    if (auto* bsrc = qobject_cast<BsrcPanel*>(panel))
        return bsrc->model()->rowCount() > 0 && bsrc->status_label()->text().contains(QStringLiteral(" matched"));
    if (auto* bdes = qobject_cast<BdesPanel*>(panel)) return bdes->has_payload();
    if (auto* drsk = qobject_cast<DrskPanel*>(panel))
        return drsk->pending() == 0 && !drsk->fields()->text(QStringLiteral("rate")).isEmpty();
    if (auto* sov = qobject_cast<SovereignCreditPanel*>(panel)) return sov->model()->rowCount() > 0;
    return false;
}

// Puts a second dock to the right of the panel's dock and gives the panel's dock `width` px.
void split_beside(DockShell* shell, Panel* panel, int width)
{
    DockWidget* mine = nullptr;
    for (DockWidget* d : shell->manager()->dockWidgets())
        if (d->isAncestorOf(panel)) mine = d;
    QVERIFY(mine);
    auto* other = new DockWidget(QStringLiteral("placeholder"));
    other->setWidget(new QLabel(QStringLiteral("other dock")));
    shell->manager()->addDockWidget(RightDockWidgetArea, other, mine->dockAreaWidget());
    auto* splitter = qobject_cast<QSplitter*>(mine->dockAreaWidget()->parentWidget());
    QVERIFY(splitter);
    const int total = splitter->width();
    splitter->setSizes({width, total - width - splitter->handleWidth()});
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

}  // namespace

class TestCreditCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(server_.start());
        token_ = server_.demo_token();
        QVERIFY(!token_.isEmpty());
        init_theme();
        qApp->setStyleSheet(render_qss());
    }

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

        const std::unique_ptr<MainWindow> started = start_terminal(ClientSettings{server_.base_url(), token_});
        MainWindow& window = *started;
        window.resize(1500, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        CommandBar* bar = window.command_bar();
        bar->setFocus();
        bar->clear();
        QTest::keyClicks(bar, command);
        QTest::keyClick(bar, Qt::Key_Return);

        Panel* panel = nullptr;
        const QString first = command.section(QLatin1Char(' '), -1);
        QTRY_VERIFY_WITH_TIMEOUT((panel = window.dock_shell()->focused_panel()) && panel->MNEMONIC() == first && painted(panel),
                                 15000);
        QString bond;
        if (drill) {
            auto* bsrc = qobject_cast<BsrcPanel*>(panel);
            QVERIFY(bsrc);
            // A bond with a description and both names, so the blocks show what they can.
            int row = 0;
            for (int r = 0; r < bsrc->model()->rowCount(); ++r)
                if (!bsrc->hits().at(r).debt_type.isEmpty() && !bsrc->hits().at(r).issuer_country.isEmpty()) {
                    row = r;
                    break;
                }
            bond = bsrc->hits().at(row).code;
            QTableView* board = bsrc->board();
            board->scrollTo(bsrc->model()->index(row, 0));
            QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, board->visualRect(bsrc->model()->index(row, 0)).center());
            QTest::mouseDClick(board->viewport(), Qt::LeftButton, {}, board->visualRect(bsrc->model()->index(row, 0)).center());
            QTRY_VERIFY_WITH_TIMEOUT((panel = window.dock_shell()->focused_panel()) && panel->MNEMONIC() == mnemonic &&
                                         painted(panel),
                                     15000);
            QCOMPARE(panel->display_title(), QStringLiteral("BDES %1").arg(bond));
        }
        QCOMPARE(panel->MNEMONIC(), mnemonic);
        if (!symbol.isEmpty()) QCOMPARE(panel->security()->symbol(), symbol);
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN, qPrintable(panel->status_label()->text()));
        settle();
        QString image = mnemonic;
        if (!symbol.isEmpty()) image += QLatin1Char('_') + symbol;
        if (!bond.isEmpty()) image += QLatin1Char('_') + bond;
        QVERIFY(window.grab().save(test_artifact_path(image + QStringLiteral("_full.png"))));

        split_beside(window.dock_shell(), panel, 840);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(panel->width() - 830) < 30, 5000);
        settle();
        QVERIFY(painted(panel));
        QVERIFY(window.grab().save(test_artifact_path(image + QStringLiteral("_half.png"))));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestCreditCommands)
#include "test_credit_commands.moc"
