// ALRT typed into a started terminal against the stand-in: alone and with a symbol that only
// prefills the editor, the board of the demo account's rules with the server's readings,
// grabbed at 1500×900 and in a half-width split, and the editor opened from the board.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "functions/tools/alrt_panel.h"
#include "shell/main_window.h"
#include "support/client/find_named.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

using namespace functions::tools;

namespace {

// The rule editor while the panel has one open.
AlertDialog* open_editor(const AlrtPanel& p) { return maybe_named<AlertDialog>(p, "alert_dialog"); }


bool board_loaded(Panel* p)
{
    auto* a = qobject_cast<AlrtPanel*>(p);
    return a && find_named<AlertsModel>(a, "model")->rowCount() >= 7 && a->status_label()->text().contains(QStringLiteral(" rules · "));
}

}  // namespace

class TestAlrtCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void alrt_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("prefilled");
        QTest::newRow("ALRT") << "ALRT" << "ALRT" << "";
        QTest::newRow("AAPL ALRT") << "AAPL ALRT" << "ALRT_AAPL" << "AAPL";
    }

    void alrt_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, image);
        QFETCH(QString, prefilled);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(command);
        auto* p = qobject_cast<AlrtPanel*>(started.wait_for_panel(QStringLiteral("ALRT"), board_loaded));
        QVERIFY(p);
        QCOMPARE(p->display_title(), QStringLiteral("ALRT"));
        QVERIFY(!p->security());
        QVERIFY(!open_editor(*p));  // opening never opens the editor by itself
        QVERIFY(started.grab_full_and_half(p, image, [p] { return board_loaded(p); }));

        // "+ alert…" opens the editor with the command's symbol, if any, on the price page.
        QTest::mouseClick(p->findChild<QPushButton*>(QStringLiteral("alrtAdd")), Qt::LeftButton);
        QTRY_VERIFY(open_editor(*p) && open_editor(*p)->isVisible());
        QCOMPARE(open_editor(*p)->symbol_field(0)->text(), prefilled);
        open_editor(*p)->reject();
        QTRY_VERIFY(!open_editor(*p));
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestAlrtCommands)
#include "test_alrt_commands.moc"
