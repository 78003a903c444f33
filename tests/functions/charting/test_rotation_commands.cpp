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
#include "support/client/find_named.h"
#include "support/client/panel_text.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/look.h"

using namespace functions::charting;

namespace {

// trails 0: as many as the index board gives, at least three.
bool painted(Panel* panel, int trails)
{
    auto* rrg = qobject_cast<RrgPanel*>(panel);
    if (!rrg || !load_settled(rrg->status_label())) return false;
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
        const auto drawn = [trails](Panel* p) { return painted(p, trails); };
        Panel* panel = nullptr;
        if (trails == 0) {
            // Asked for symbols first: the world button fills the chart.
            terminal.type_command(command);
            Panel* asking = terminal.wait_for_panel(QStringLiteral("RRG"), [](Panel* p) {
                return p->status_label()->text().startsWith(QStringLiteral("add symbols"));
            });
            QVERIFY(asking);
            QTest::mouseClick(find_named<QPushButton>(asking, "world_button"), Qt::LeftButton);
            QVERIFY((panel = terminal.wait_for_panel(QStringLiteral("RRG"), drawn, 20000)));
            QVERIFY(terminal.grab_full_and_half(panel, image, [&] { return drawn(panel); }));
        } else {
            QVERIFY((panel = terminal.open_and_grab(command, QStringLiteral("RRG"), drawn, image, 20000)));
        }
        QVERIFY2(panel->status_label()->property(TONE_PROPERTY).toString() != TONE_DOWN,
                 qPrintable(panel->status_label()->text()));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestRotationCommands)
#include "test_rotation_commands.moc"
