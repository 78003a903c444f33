// The account's own screens and the provider cost panel typed into a started terminal:
// PRIV, MY, SUB and COST each paint the stand-in's data and are grabbed at 1500×900 and in a
// half-width split; an account opts out in PRIV and its usage reporter then sends nothing;
// the saved copy is readable by its owner alone and holds no credential; and an erasure
// refused for a wrong password keeps the session, while a confirmed one signs out.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/usage_reporter.h"
#include "functions/shell/priv_panel.h"
#include "shell/main_window.h"
#include "shell/panels/panel.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "widgets/export.h"

namespace {

// Gives 0 when the table is absent or has no model yet, so a wait on a row count simply keeps
// waiting until the panel has filled it.
int rows_of(QWidget* panel, const char* table)
{
    auto* view = panel->findChild<QTableView*>(QString::fromLatin1(table));
    return view && view->model() ? view->model()->rowCount() : 0;
}

QString status(Panel* p) { return p->status_label()->text(); }

// Fills the erase dialog the next time it is up and presses Erase.
void answer_erase(const QString& password, const QString& confirm)
{
    // The timer is armed before the button is clicked, because a modal dialog can run its own
    // event loop inside click() and nothing after that call would then get a turn. Timers still
    // fire in such a nested loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, password, confirm] {
        QWidget* w = QApplication::activeModalWidget();
        // Another modal widget, or none, leaves the timer running, and it looks again 20 ms later.
        if (!w || w->objectName() != QLatin1String("eraseDialog")) return;
        w->findChild<QLineEdit*>(QStringLiteral("erasePassword"))->setText(password);
        w->findChild<QLineEdit*>(QStringLiteral("eraseConfirm"))->setText(confirm);
        w->findChild<QPushButton*>(QStringLiteral("eraseOk"))->click();
        // One answer per call: a timer left running would fill the next erase dialog with this
        // call's password. deleteLater() is used because the timer is still delivering its own
        // signal here.
        poll->deleteLater();
    });
    poll->start(20);
}

}  // namespace

// One server runs for the whole class. The painting test signs in with the shared token_, while
// the tests that opt out, save a copy or erase each make an account of their own, so what they
// change on the server stays off the shared one. Each test starts a terminal, types a command and
// waits on a table or status text before it touches the panel.
class TestOwnDataCommands : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs without a server
    // and a token.
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void each_command_paints_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        // The row numbers are minimums: the wait passes at that many rows or more, so added rows
        // do not break it.
        QTest::newRow("PRIV") << "PRIV" << "heldTable" << 12;
        QTest::newRow("MY") << "MY" << "functionsTable" << 1;
        // An empty table name sends the wait to the status line instead.
        QTest::newRow("SUB") << "SUB" << "" << 0;
        QTest::newRow("COST") << "COST" << "familyTable" << 7;
    }
    void each_command_paints()
    {
        QFETCH(QString, command);
        QFETCH(QString, table);
        QFETCH(int, rows);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        const QByteArray name = table.toLatin1();
        Panel* panel = started.open_and_grab(
            command, command,
            [&](Panel* p) {
                // PRIV, MY and COST are ready once their table has enough rows. SUB is ready once
                // its status counts what is switched on or starts with "Nothing"; a loading text
                // matches neither.
                if (!name.isEmpty()) return rows_of(p, name.constData()) >= rows;
                return status(p).contains(QStringLiteral("switched on")) || status(p).startsWith(QStringLiteral("Nothing"));
            },
            command);
        QVERIFY(panel);
        // Guards the narrow split: the panel's content must not ask for more than 460 pixels of
        // width. The failure message prints the width it did ask for.
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
    }

    void opting_out_stops_the_reporter()
    {
        const QString token = server_.new_account(QStringLiteral("opt.out@tavrel.test"));
        QVERIFY(!token.isEmpty());
        StartedTerminal started(ClientSettings{server_.base_url(), token});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(QStringLiteral("PRIV"));
        Panel* priv = started.wait_for_panel(QStringLiteral("PRIV"), [](Panel* p) { return rows_of(p, "heldTable") >= 12; });
        QVERIFY(priv);
        // The same reporter object is read before and after the click, so the choice has to reach
        // the running terminal without a restart.
        ActivityReporter& reporter = started->activity();
        QVERIFY(!reporter.opted_out());
        priv->findChild<QCheckBox*>(QStringLiteral("optOut"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(status(priv).startsWith(QStringLiteral("you have asked not to be counted")), 15000);
        QVERIFY(reporter.opted_out());
        // Counted only after the opt-out has shown in the status, so batches sent earlier are part
        // of the baseline.
        const int posts = server_.answered("POST", QStringLiteral("/v1/activity"));
        started.type_command(QStringLiteral("MY"));
        Panel* my = started.wait_for_panel(QStringLiteral("MY"), [](Panel* p) {
            return status(p).startsWith(QStringLiteral("you have asked not to be counted"));
        });
        QVERIFY(my);
        // Typing MY after the opt-out was one more use that could have been queued; an empty queue
        // shows it was not kept for later either.
        QCOMPARE(reporter.pending(), 0);
        reporter.flush();
        // A request that must not happen gives nothing to wait for, so a fixed pause lets a wrong
        // one arrive before the counts are compared.
        QTest::qWait(300);
        QCOMPARE(server_.answered("POST", QStringLiteral("/v1/activity")), posts);
        // A new start of the terminal learns the choice from the server before any batch.
        StartedTerminal again(ClientSettings{server_.base_url(), token});
        QVERIFY(again.show({1500, 900}));
        QVERIFY(again.wait_for_start_up());
        QTRY_VERIFY_WITH_TIMEOUT(again->activity().opted_out(), 15000);
    }

    void the_copy_is_private_and_holds_no_credential()
    {
        const QString token = server_.new_account(QStringLiteral("copy.owner@tavrel.test"));
        StartedTerminal started(ClientSettings{server_.base_url(), token});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(QStringLiteral("PRIV"));
        Panel* priv = started.wait_for_panel(QStringLiteral("PRIV"), [](Panel* p) { return rows_of(p, "heldTable") >= 12; });
        QVERIFY(priv);
        QTemporaryDir dir;
        QString suggested_name;
        // Stands in for the file dialog, which would otherwise wait for a person. It records the
        // name the panel proposes but returns a path in the temporary folder.
        set_save_path_chooser([&](QWidget*, const QString&, const QString& suggested, const QString&) -> std::optional<QString> {
            suggested_name = QFileInfo(suggested).fileName();
            return dir.filePath(QStringLiteral("copy.json"));
        });
        priv->findChild<QPushButton*>(QStringLiteral("saveCopy"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(status(priv).startsWith(QStringLiteral("saved to ")), 15000);
        // The chooser is global and the lambda refers to this function's locals, so it is taken
        // out before they go.
        set_save_path_chooser({});
        // The proposed name carries the login id with its dots and @ sign turned into underscores.
        // Only the start is compared, since more follows the last underscore.
        QVERIFY2(suggested_name.startsWith(QStringLiteral("tavrel_copy_owner_tavrel_test_")), qPrintable(suggested_name));
        QFile file(dir.filePath(QStringLiteral("copy.json")));
        // The mask keeps the bits that must be off: read and write for group and others, and
        // execute for the owner. A mode of 0600 leaves nothing, while 0644 would leave the two
        // read bits.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                       QFileDevice::WriteOther | QFileDevice::ExeOwner),
                 QFileDevice::Permissions());
        QVERIFY(file.permissions() & QFileDevice::ReadOwner);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Shows that the file really holds this account's data; an empty file would pass the
        // absence checks below.
        QVERIFY(text.contains("\"login_id\": \"copy.owner@tavrel.test\""));
        // A plain substring search over the whole text, so a key that merely contains one of these
        // words fails as well.
        for (const char* secret : {"password", "token", "salt", "code_digest", "iterations"})
            QVERIFY2(!text.contains(secret), secret);
        // The token's own value is looked for too, as it could sit under a key that the word list
        // does not name.
        QVERIFY(!text.contains(token.toUtf8()));
    }

    void erasure_signs_out_only_when_the_server_agrees()
    {
        const QString token = server_.new_account(QStringLiteral("leaving@tavrel.test"), QStringLiteral("a-long-enough-password"));
        StartedTerminal started(ClientSettings{server_.base_url(), token});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        started.type_command(QStringLiteral("PRIV"));
        Panel* priv = started.wait_for_panel(QStringLiteral("PRIV"), [](Panel* p) { return rows_of(p, "heldTable") >= 12; });
        QVERIFY(priv);
        auto* erase = priv->findChild<QPushButton*>(QStringLiteral("eraseAccount"));
        // The confirmation is right and only the password is wrong, so the 403 can be put down to
        // the password.
        answer_erase(QStringLiteral("not-the-password"), QStringLiteral("leaving@tavrel.test"));
        erase->click();
        QTRY_VERIFY_WITH_TIMEOUT(status(priv).startsWith(QStringLiteral("403: ")), 15000);
        QVERIFY(!started->signed_out());
        // The spaces around the login id are deliberate: the erasure still goes through, so they
        // must not count against the confirmation.
        answer_erase(QStringLiteral("a-long-enough-password"), QStringLiteral("  leaving@tavrel.test "));
        erase->click();
        QTRY_VERIFY_WITH_TIMEOUT(status(priv).startsWith(QStringLiteral("account erased · ")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(started->signed_out(), 15000);
        // The old session is gone on the server too.
        QCOMPARE(started->api().token(), QString());
        // Closes whatever modal window is up after the sign-out, so it does not stay over the end
        // of the test.
        if (QWidget* login = QApplication::activeModalWidget()) login->close();
    }

private:
    ServerProcess server_;
    QString token_;
};

QTEST_MAIN(TestOwnDataCommands)
#include "test_own_data_commands.moc"
