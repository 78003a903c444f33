// RRG typed into a started terminal: "GSPC:INDX RRG AAPL MSFT NVDA INTC CSCO" runs through the
// command bar against the stand-in and draws each symbol's ten-week trail against the index;
// "GSPC:INDX RRG" alone asks for symbols and takes the index board from its button. Each is
// grabbed at 1500x900 and in a half-width split, its controls whole at both sizes.
#include <QtTest>

#include <QLabel>
#include <QPushButton>

#include "functions/charting/rrg_panel.h"
#include "shell/main_window.h"
#include "core/settings.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/look.h"

using namespace functions::charting;

namespace {

// trails 0: as many as the index board gives, at least three.
bool painted(Panel* panel, int trails)
{
    auto* rrg = qobject_cast<RrgPanel*>(panel);
    if (!rrg || !rrg->settled()) return false;
    return trails ? rrg->trails().size() == trails : rrg->trails().size() >= 3;
}

}  // namespace

class TestRotationCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void typed_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("trails");
        QTest::addColumn<QString>("image");
        QTest::newRow("RRG") << "GSPC:INDX RRG AAPL MSFT NVDA INTC CSCO" << 5 << "RRG_GSPC_INDX";
        QTest::newRow("RRG world") << "GSPC:INDX RRG" << 0 << "RRG_GSPC_INDX_world";
    }

    void typed_commands()
    {
        QFETCH(QString, command);
        QFETCH(int, trails);
        QFETCH(QString, image);

        StartedTerminal terminal(ClientSettings{server_.base_url(), token_});
        QVERIFY(terminal.show({1500, 900}));
        QVERIFY(terminal.wait_for_start_up());
        terminal.type_command(command);

        if (trails == 0) {
            Panel* asking = terminal.wait_for_panel(QStringLiteral("RRG"), [](Panel* p) {
                return p->status_label()->text().startsWith(QStringLiteral("add symbols"));
            });
            QVERIFY(asking);
            QTest::mouseClick(static_cast<RrgPanel*>(asking)->world_button(), Qt::LeftButton);
        }
        Panel* panel = terminal.wait_for_panel(QStringLiteral("RRG"), [trails](Panel* p) { return painted(p, trails); }, 20000);
        QVERIFY(panel);
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN,
                 qPrintable(panel->status_label()->text()));
        QVERIFY(controls_whole(panel));
        QVERIFY(terminal.grab_to_artifact(image + QStringLiteral("_full.png")));

        QVERIFY(terminal.split_half(panel));
        QVERIFY(painted(panel, trails));
        QVERIFY(controls_whole(panel));
        QVERIFY(terminal.grab_to_artifact(image + QStringLiteral("_half.png")));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestRotationCommands)
#include "test_rotation_commands.moc"
