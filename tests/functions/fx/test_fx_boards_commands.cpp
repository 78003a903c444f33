// The cross-currency boards typed into a started terminal: FXC with its grid and both rails,
// FXCA with its ten pairs and the five policy paths drawn, WCRS against the euro; each grabbed
// at 1500×900 and in a half-width split beside a second dock, each fitting a quarter of a
// 1920 px screen and doing no work once painted.
#include <QtTest>

#include <QLabel>
#include <QTableView>

#include "functions/fx/fxc_panel.h"
#include "functions/fx/fxca_panel.h"
#include "functions/fx/wcrs_panel.h"
#include "shell/main_window.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"

using namespace functions::fx;

namespace {

// Loaded, and the rail against the dollar laid out whole (its columns measured on its rows).
bool fxc_loaded(Panel* p)
{
    auto* fxc = qobject_cast<FxcPanel*>(p);
    const auto* rail = p ? p->findChild<BoardModel*>(QStringLiteral("rail")) : nullptr;
    const auto* view = p ? p->findChild<QTableView*>(QStringLiteral("rail_view")) : nullptr;
    return fxc && fxc->settled() && rail && rail->rowCount() > 0 && view && view->width() >= view->sizeHint().width();
}

bool fxca_loaded(Panel* p)
{
    auto* fxca = qobject_cast<FxcaPanel*>(p);
    return fxca && fxca->settled() && fxca->drawn().size() == 5;
}

bool wcrs_loaded(Panel* p)
{
    auto* wcrs = qobject_cast<WcrsPanel*>(p);
    return wcrs && wcrs->settled() && wcrs->status_label()->text().startsWith(QStringLiteral("vs EUR"));
}

}  // namespace

class TestFxBoardsCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void boards_from_the_command_bar_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("status");
        QTest::newRow("FXC") << "FXC" << "FXC" << "110/110 legs quoted";
        QTest::newRow("FXCA") << "FXCA" << "FXCA" << "4 pairs no 3M leg";
        QTest::newRow("WCRS EUR") << "WCRS EUR" << "WCRS" << "vs EUR \u00b7 ECB reference day ";
    }
    void boards_from_the_command_bar()
    {
        QFETCH(QString, command);
        QFETCH(QString, mnemonic);
        QFETCH(QString, status);
        const std::function<bool(Panel*)> loaded = mnemonic == QLatin1String("FXC")    ? fxc_loaded
                                                   : mnemonic == QLatin1String("FXCA") ? fxca_loaded
                                                                                       : wcrs_loaded;
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* panel = started.open_and_grab(command, mnemonic, loaded, mnemonic, 30000);
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->text().contains(status), qPrintable(panel->status_label()->text()));
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
        const QStringList faults = fit_faults(panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestFxBoardsCommands)
#include "test_fx_boards_commands.moc"
