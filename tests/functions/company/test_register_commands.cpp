// The company register, insider flow, holder history and filer portfolio typed into a started
// terminal: each command runs through the command bar against the stand-in, waits for its
// panel painted with data, checks that the panel asks its dock for no more than a quarter of a
// wide screen and that what it shows fits, and grabs it at 1500×900 and in a half-width split.
#include <QtTest>

#include <QLineEdit>

#include "functions/company/insf_panel.h"
#include "functions/company/invp_panel.h"
#include "functions/company/nco_panel.h"
#include "functions/company/phdc_panel.h"
#include "shell/main_window.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/fit_checks.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"

using namespace functions::company;

namespace {

int rows_of(Panel* p, const char* model)
{
    const auto* m = p->findChild<BoardModel*>(QString::fromLatin1(model));
    return m ? m->rowCount() : 0;
}

bool settled(Panel* p)
{
    const QString s = p->status_label()->text();
    return load_landed(p->status_label()) && !s.startsWith(QStringLiteral("searching")) && !s.startsWith(QStringLiteral("loading"));
}

}  // namespace

class TestRegisterCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void commands_data();
    void commands();

private:
    ServerProcess server_;
    QString token_;
};

void TestRegisterCommands::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("title");
    QTest::newRow("NCO") << "NCO EQUINOR" << "NCO" << "accounts_model" << "NCO_EQUINOR" << "NCO EQUINOR ASA";
    QTest::newRow("INSF") << "AAPL INSF" << "INSF" << "windows_model" << "INSF_AAPL" << "INSF AAPL";
    QTest::newRow("PHDC") << "AAPL PHDC" << "PHDC" << "holders_model" << "PHDC_AAPL" << "PHDC AAPL";
    QTest::newRow("INVP") << "INVP BERKSHIRE HATHAWAY" << "INVP" << "positions_model" << "INVP_BERKSHIRE" << "INVP BERKSHIRE HATHAWAY INC";
}

void TestRegisterCommands::commands()
{
    QFETCH(QString, command);
    QFETCH(QString, mnemonic);
    QFETCH(QString, model);
    QFETCH(QString, image);
    QFETCH(QString, title);
    StartedTerminal started(ClientSettings{server_.base_url(), token_});
    QVERIFY(started.show({1500, 900}));
    QVERIFY(started.wait_for_start_up());
    const QByteArray name = model.toLatin1();
    Panel* panel = started.open_and_grab(command, mnemonic, [&](Panel* p) { return settled(p) && rows_of(p, name.constData()) > 0; }, image);
    QVERIFY(panel);
    QVERIFY2(!PanelFixture::error_coloured(panel->status_label()), qPrintable(panel->status_label()->text()));
    QCOMPARE(panel->display_title(), title);
    QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
    const QStringList faults = cut_figures(panel) + unreachable_parts(panel);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestRegisterCommands)
#include "test_register_commands.moc"
