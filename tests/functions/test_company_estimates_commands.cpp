// The company and estimates functions typed into a started terminal: "EQNR:OL DES",
// "GSPC:INDX DES", "XAUUSD:COMM DES", "AAPL FA", "AAPL EE", "AAPL EEG", "AAPL ERN" and
// "AAPL ANR" run through the command bar against the stand-in, show their panels with data,
// and are grabbed at 1500x900 and in a half-width split.
#include <QtTest>

#include <QLabel>
#include <QSplitter>

#include "functions/company/des_panel.h"
#include "functions/company/fa_panel.h"
#include "functions/estimates/anr_panel.h"
#include "functions/estimates/ee_panel.h"
#include "functions/estimates/eeg_panel.h"
#include "functions/estimates/ern_panel.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "widgets/look.h"
#include "widgets/board_model.h"
#include "widgets/docking/dock_area.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/docking/dock_widget.h"
#include "widgets/navigation/command_bar.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;
using namespace functions::estimates;

namespace {

const QString DASH = QStringLiteral("\u2014");

// Whether the panel shows what its answers bring.
bool painted(Panel* panel)
{
    if (auto* des = qobject_cast<DesPanel*>(panel)) {
        const QString last = des->ribbon()->cells().value(0).second;
        switch (des->card()) {
        case DesPanel::Card::Index: return true;
        case DesPanel::Card::Commodity: return last != DASH;
        case DesPanel::Card::Stock:
            return last != DASH && !des->blocks()[0].box->isHidden() && !des->officers_block().box->isHidden();
        case DesPanel::Card::None: return false;
        }
    }
    if (auto* fa = qobject_cast<FaPanel*>(panel))
        return fa->model()->rowCount() > 60 && fa->consensus_model()->rowCount() > 0 &&
               fa->derived_rows()[0].second->text() != DASH && !fa->analyst_box()->isHidden();
    if (auto* ee = qobject_cast<EePanel*>(panel)) return ee->model()->rowCount() > 0;
    if (auto* eeg = qobject_cast<EegPanel*>(panel)) return !eeg->drawn().isEmpty();
    if (auto* ern = qobject_cast<ErnPanel*>(panel)) return ern->model()->rowCount() > 0;
    if (auto* anr = qobject_cast<AnrPanel*>(panel)) return !anr->upper_lines().isEmpty() && !anr->lower_lines().isEmpty();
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

// Lets the layout, the table hugs and the charts' replots that a resize queued run out.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

}  // namespace

class TestCompanyEstimatesCommands : public QObject {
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
        QTest::newRow("DES stock") << "EQNR:OL DES" << "DES" << "EQNR.OL";
        QTest::newRow("DES index") << "GSPC:INDX DES" << "DES" << "^GSPC";
        QTest::newRow("DES commodity") << "XAUUSD:COMM DES" << "DES" << "XAUUSD";
        QTest::newRow("FA") << "AAPL FA" << "FA" << "AAPL";
        QTest::newRow("EE") << "AAPL EE" << "EE" << "AAPL";
        QTest::newRow("EEG") << "AAPL EEG" << "EEG" << "AAPL";
        QTest::newRow("ERN") << "AAPL ERN" << "ERN" << "AAPL";
        QTest::newRow("ANR") << "AAPL ANR" << "ANR" << "AAPL";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, symbol);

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
        QTRY_VERIFY_WITH_TIMEOUT((panel = window.dock_shell()->focused_panel()) && panel->MNEMONIC() == mnemonic &&
                                     panel->security() && painted(panel),
                                 15000);
        QCOMPARE(panel->security()->symbol(), symbol);
        QVERIFY(panel->status_label());
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN, qPrintable(panel->status_label()->text()));
        settle();
        QString image = mnemonic + QLatin1Char('_') + symbol;
        image.replace(QLatin1Char('.'), QLatin1Char('_')).replace(QLatin1Char('^'), QString());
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

QTEST_MAIN(TestCompanyEstimatesCommands)
#include "test_company_estimates_commands.moc"
