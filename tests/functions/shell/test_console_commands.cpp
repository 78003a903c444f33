// The operator's console and the group admin panel typed into a started terminal: the demo
// account (an operator, and the administrator of the demo group) grants and withdraws the
// operator right from OPS USR after saying Yes, reads OPS ACT, and makes a member a group
// administrator from ADMIN, reads its seats and usage, and opens the status, groups and mail
// delivery views; an account that signed up later gets the server's 403 in each.
// Each is grabbed at 1500×900 and in a half-width split.
#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "functions/shell/admin_panel.h"
#include "functions/shell/ops_panel.h"
#include "shell/main_window.h"
#include "shell/panels/panel.h"
#include "support/client/panel_fixture.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"

namespace {

// Gives 0 for a table that is missing or has no model yet. That lets the painted conditions poll a
// panel still being built, and lets the refusal tests ask for tables that belong to another view.
int rows_of(QWidget* panel, const char* table)
{
    auto* view = panel->findChild<QTableView*>(QString::fromLatin1(table));
    return view && view->model() ? view->model()->rowCount() : 0;
}

// The row of `table` whose first cell is `first`, made current; -1 when none.
int select_row(QWidget* panel, const char* table, const QString& first)
{
    // Unlike rows_of(), this does not check for a missing table, so call it after the panel has
    // been waited for. Without a match the current row stays as it was.
    auto* view = panel->findChild<QTableView*>(QString::fromLatin1(table));
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        if (view->model()->index(r, 0).data().toString() == first) {
            view->setCurrentIndex(view->model()->index(r, 0));
            return r;
        }
    }
    return -1;
}

// The first row with a matching first cell wins. The "<no row>" text keeps a polled comparison
// going while the view reads again, and shows up plainly in the failure message.
QString cell(QWidget* panel, const char* table, const QString& first, int column)
{
    auto* view = panel->findChild<QTableView*>(QString::fromLatin1(table));
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == first) return view->model()->index(r, column).data().toString();
    return QStringLiteral("<no row>");
}

// Answers the next console question with `button`, keeping its text in `text`.
void answer_question(QMessageBox::StandardButton button, QString* text)
{
    // Start this before clicking the button that asks: the question blocks the click, so the
    // answer has to come from a timer running in the question's own event loop. One call answers
    // one question. `text` must stay alive until then.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no modal open the cast gives null and the timer tries again. The name check keeps
        // it from answering some other message box.
        if (!box || box->objectName() != QLatin1String("consoleQuestion")) return;
        *text = box->windowTitle() + QStringLiteral(": ") + box->text();
        // The text is copied before this click, because the click ends the question.
        box->button(button)->click();
        poll->deleteLater();
    });
    poll->start(20);
}

}  // namespace

// One server serves all the tests, while each test starts its own terminal against it. What a test
// writes stays for the later ones, so the slot order matters.
class TestConsoleCommands : public QObject {
    Q_OBJECT

private slots:
    // Starts the server and fills in the demo account's token, which the operator tests then pass
    // to their terminals.
    void initTestCase() { QVERIFY(start_signed_in(server_, token_)); }

    void operator_runs_ops_usr_and_act()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        // The outer size is set before start-up is awaited, so the panel is laid out and grabbed
        // at a known size.
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* ops = started.open_and_grab(QStringLiteral("OPS USR"), QStringLiteral("OPS"),
                                           [](Panel* p) { return rows_of(p, "usersTable") >= 7; }, QStringLiteral("OPS_USR"));
        QVERIFY(ops);
        // The panel's minimum width hint has to stay within 460 pixels so that it still fits a
        // narrow split. The measured width is printed when it does not.
        QVERIFY2(ops->minimumSizeHint().width() <= 460, qPrintable(QString::number(ops->minimumSizeHint().width())));
        QCOMPARE(cell(ops, "usersTable", QStringLiteral("Olav Moe"), 5), QStringLiteral("no"));
        QVERIFY(ops->findChild<QLabel*>(QStringLiteral("seats"))->text().startsWith(QStringLiteral("seats ")));

        // Toggle admin asks first, naming the account and the right; No sends nothing.
        QVERIFY(select_row(ops, "usersTable", QStringLiteral("Jonas Lie")) >= 0);
        QString question;
        // Set up before the click on the next line. `question` is overwritten by every later
        // answer, so its text is checked before the next one is asked.
        answer_question(QMessageBox::No, &question);
        ops->findChild<QPushButton*>(QStringLiteral("toggleAdmin"))->click();
        QVERIFY2(question.contains(QStringLiteral("Jonas Lie")) && question.contains(QStringLiteral("operator right")),
                 qPrintable(question));
        // Expects exactly zero and not an unchanged count, so no earlier test may write to account
        // 3 on this server. Keep this slot first, or take a starting count.
        QCOMPARE(server_.answered("PUT", QStringLiteral("/v1/admin/users/3")), 0);
        // Yes grants it: the row says so once the view has read again, and the outcome shows.
        answer_question(QMessageBox::Yes, &question);
        ops->findChild<QPushButton*>(QStringLiteral("toggleAdmin"))->click();
        // Column 4 holds the operator right: "yes" when granted and empty when not, which is why
        // the withdrawal below waits for an empty cell.
        QTRY_COMPARE_WITH_TIMEOUT(cell(ops, "usersTable", QStringLiteral("Jonas Lie"), 4), QStringLiteral("yes"), 15000);
        QVERIFY(ops->status_label()->text().startsWith(QStringLiteral("updated ")));
        // Withdrawing the last operator's right is refused by the server, on the status line.
        QVERIFY(select_row(ops, "usersTable", QStringLiteral("Jonas Lie")) >= 0);
        answer_question(QMessageBox::Yes, &question);
        ops->findChild<QPushButton*>(QStringLiteral("toggleAdmin"))->click();
        // This wait matters for the next step. While Jonas Lie still holds the right there are two
        // operators, and withdrawing the Demo User's would not be refused as the last one.
        QTRY_COMPARE_WITH_TIMEOUT(cell(ops, "usersTable", QStringLiteral("Jonas Lie"), 4), QString(), 15000);
        QVERIFY(select_row(ops, "usersTable", QStringLiteral("Demo User")) >= 0);
        answer_question(QMessageBox::Yes, &question);
        ops->findChild<QPushButton*>(QStringLiteral("toggleAdmin"))->click();
        // The 409 can be told from the earlier outcome because the status line still began with
        // "updated " or had been replaced by it. The demo account keeps its right, which the later
        // operator tests rely on.
        QTRY_VERIFY_WITH_TIMEOUT(ops->status_label()->text().startsWith(QStringLiteral("409: ")), 15000);
        QVERIFY(ops->status_label()->text().contains(QStringLiteral("last operator")));

    }

    void operator_reads_ops_act()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        // The wait is for rows and not just for the panel, so the grab shows the accounts instead
        // of an empty table.
        Panel* act = started.open_and_grab(QStringLiteral("OPS ACT"), QStringLiteral("OPS"),
                                           [](Panel* p) { return rows_of(p, "accountsTable") >= 7; }, QStringLiteral("OPS_ACT"));
        QVERIFY(act);
        // Checks the widget's visibility on screen, which also requires the panel around it to be
        // shown.
        QVERIFY(act->findChild<QWidget*>(QStringLiteral("recordUsage"))->isVisible());
        QVERIFY2(act->minimumSizeHint().width() <= 460, qPrintable(QString::number(act->minimumSizeHint().width())));
    }

    void operator_runs_admin()
    {
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        Panel* admin = started.open_and_grab(QStringLiteral("ADMIN"), QStringLiteral("ADMIN"),
                                             [](Panel* p) { return rows_of(p, "membersTable") >= 5; }, QStringLiteral("ADMIN_USR"));
        QVERIFY(admin);
        QVERIFY2(admin->minimumSizeHint().width() <= 460, qPrintable(QString::number(admin->minimumSizeHint().width())));
        QVERIFY(admin->findChild<QLabel*>(QStringLiteral("summary"))->text().startsWith(QStringLiteral("Demo desk · ")));
        // The operator's own row: every member action is the server's to refuse, so disabled.
        QVERIFY(select_row(admin, "membersTable", QStringLiteral("Demo User")) >= 0);
        // The selection alone must disable the button; nothing is clicked or sent for this row.
        QVERIFY(!admin->findChild<QPushButton*>(QStringLiteral("toggleRole"))->isEnabled());
        QVERIFY(select_row(admin, "membersTable", QStringLiteral("Mira Dahl")) >= 0);
        admin->findChild<QPushButton*>(QStringLiteral("toggleRole"))->click();
        // No question is answered here, so the role change goes out directly on the click. It is
        // not undone: the later tests count rows and do not look at Mira Dahl's role.
        QTRY_COMPARE_WITH_TIMEOUT(cell(admin, "membersTable", QStringLiteral("Mira Dahl"), 2), QStringLiteral("group admin"), 15000);

    }

    void operator_reads_admin_seat_and_act_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        // `rows` is a lower limit, so rows added by earlier tests do not upset it.
        QTest::newRow("seats") << "ADMIN SEAT" << "invitesTable" << 1;
        QTest::newRow("usage") << "ADMIN ACT" << "accountsTable" << 5;
    }

    void operator_reads_admin_seat_and_act()
    {
        QFETCH(QString, command);
        QFETCH(QString, table);
        QFETCH(int, rows);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        // Kept in a local because rows_of() takes a plain char pointer. The lambda below is called
        // repeatedly while waiting, and the bytes must outlive every call.
        const QByteArray name = table.toLatin1();
        // The grab is named after the command with spaces turned into underscores, so "ADMIN SEAT"
        // becomes ADMIN_SEAT.
        Panel* panel = started.open_and_grab(command, QStringLiteral("ADMIN"),
                                             [&](Panel* p) { return rows_of(p, name.constData()) >= rows; },
                                             QString(command).replace(QLatin1Char(' '), QLatin1Char('_')));
        QVERIFY(panel);
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
    }

    void operator_opens_each_view_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        // For the status view the named table is one part of what is waited for; the other four
        // tables are checked in the condition of the test itself.
        QTest::newRow("status") << "OPS SS" << "jobsTable" << 20;
        QTest::newRow("groups") << "OPS GRP" << "groupsTable" << 3;
        QTest::newRow("mail") << "OPS SUB" << "deliveriesTable" << 1;
    }

    void operator_opens_each_view()
    {
        QFETCH(QString, command);
        QFETCH(QString, table);
        QFETCH(int, rows);
        StartedTerminal started(ClientSettings{server_.base_url(), token_});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        const QByteArray name = table.toLatin1();
        // The status view is painted once all four of its parts have landed.
        const auto painted = [&](Panel* p) {
            // The row's own table comes first, as it applies to every view. The groups and mail
            // views are then done, and the status view goes on to its remaining tables.
            if (rows_of(p, name.constData()) < rows) return false;
            if (command != QLatin1String("OPS SS")) return true;
            // The host table must have exactly six rows, while the others need at least one.
            return rows_of(p, "quotaTable") > 0 && rows_of(p, "freshnessTable") > 0 && rows_of(p, "hostTable") == 6 &&
                   rows_of(p, "tasksTable") > 0;
        };
        Panel* panel = started.open_and_grab(command, QStringLiteral("OPS"), painted,
                                             QString(command).replace(QLatin1Char(' '), QLatin1Char('_')));
        QVERIFY(panel);
        QVERIFY2(panel->minimumSizeHint().width() <= 460, qPrintable(QString::number(panel->minimumSizeHint().width())));
        // Checked after the tables are filled, since a read can fail and leave an error on the
        // status line beside rows that did arrive.
        QVERIFY2(!PanelFixture::error_coloured(panel->status_label()), qPrintable(panel->status_label()->text()));
    }

    void plain_member_is_refused_in_each_view_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("refusals");
        // The number is how many separate 403 answers the view's status line must show.
        QTest::newRow("status") << "OPS SS" << 4;
        QTest::newRow("groups") << "OPS GRP" << 1;
        QTest::newRow("mail") << "OPS SUB" << 1;
    }

    void plain_member_is_refused_in_each_view()
    {
        QFETCH(QString, command);
        QFETCH(int, refusals);
        // The data tag goes into the address, giving member.status, member.groups and member.mail.
        // The rows share one server, so each needs an address not yet signed up.
        const QString token = server_.new_account(QStringLiteral("member.%1@tavrel.test").arg(QTest::currentDataTag()));
        QVERIFY(!token.isEmpty());
        StartedTerminal started(ClientSettings{server_.base_url(), token});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        // One refusal per read: the status view's four parts each name theirs.
        const auto refused = [&](Panel* p) { return p->status_label()->text().count(QStringLiteral("403: ")) == refusals; };
        // The _403 ending keeps these grabs apart from those of the operator's run: OPS SS gives
        // OPS_SS_403 here and OPS_SS there.
        Panel* panel = started.open_and_grab(command, QStringLiteral("OPS"), refused,
                                             QString(command).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral("_403"));
        QVERIFY(panel);
        // The same list serves all three views, because a table the view does not have counts as 0
        // rows.
        for (const char* table : {"groupsTable", "deliveriesTable", "jobsTable", "quotaTable"}) QCOMPARE(rows_of(panel, table), 0);
    }

    void plain_member_is_refused_in_both()
    {
        const QString token = server_.new_account(QStringLiteral("plain.member@tavrel.test"));
        QVERIFY(!token.isEmpty());
        StartedTerminal started(ClientSettings{server_.base_url(), token});
        QVERIFY(started.show({1500, 900}));
        QVERIFY(started.wait_for_start_up());
        // Captures nothing, so the one condition serves both the OPS and the ADMIN panel in turn.
        const auto refused = [](Panel* p) { return p->status_label()->text().startsWith(QStringLiteral("403: ")); };
        Panel* ops = started.open_and_grab(QStringLiteral("OPS USR"), QStringLiteral("OPS"), refused, QStringLiteral("OPS_USR_403"));
        QVERIFY(ops);
        QCOMPARE(rows_of(ops, "usersTable"), 0);
        // A second terminal with the same token, so the ADMIN panel starts without anything left
        // over from the OPS one.
        StartedTerminal again(ClientSettings{server_.base_url(), token});
        QVERIFY(again.show({1500, 900}));
        QVERIFY(again.wait_for_start_up());
        Panel* admin = again.open_and_grab(QStringLiteral("ADMIN"), QStringLiteral("ADMIN"), refused, QStringLiteral("ADMIN_403"));
        QVERIFY(admin);
        QCOMPARE(rows_of(admin, "membersTable"), 0);
        // The status must also give the reason, which sets this refusal apart from the operator
        // one: the account may sign in but has no group to manage.
        QVERIFY(admin->status_label()->text().contains(QStringLiteral("administer no group")));
    }

private:
    ServerProcess server_;
    // The demo account's token. The refusal tests do not use it and sign up accounts of their own.
    QString token_;
};

// Supplies main() for this test program. The moc output follows it because the class with Q_OBJECT
// is declared in this source file.
QTEST_MAIN(TestConsoleCommands)
#include "test_console_commands.moc"
