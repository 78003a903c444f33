// The shell's verbs through their router, over handlers that write what they were asked: each
// verb in any letter case, its arguments handed on, WKSP's sub-commands and its refusals,
// and the commands the router leaves to the function table.
#include <QtTest>

#include "shell/command/shell_router.h"
#include "shell/workspace_store.h"

class TestShellRouter : public QObject {
    Q_OBJECT

    QStringList calls_;

    // A router whose handlers note their call; saving "BAD" is refused as the store would.
    ShellRouter router()
    {
        return shell_verbs({
            .login = [this] { calls_ << QStringLiteral("login"); },
            .logout = [this] { calls_ << QStringLiteral("logout"); },
            .export_csv = [this] { calls_ << QStringLiteral("csv"); },
            .save_workspace =
                [this](const QString& name) {
                    if (name == QLatin1String("BAD")) throw WorkspaceError(QStringLiteral("BAD not saved"));
                    calls_ << QStringLiteral("save ") + name;
                },
            .delete_workspace = [this](const QString& name) { calls_ << QStringLiteral("delete ") + name; },
            .restore_workspace = [this](const QString& name) { calls_ << QStringLiteral("restore ") + name; },
            .show_status = [this](const QString& message) { calls_ << QStringLiteral("status ") + message; },
        });
    }

private slots:
    void init() { calls_.clear(); }

    void routes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("LOGIN") << "LOGIN" << true << QStringList{"login"};
        QTest::newRow("login, lower case") << "login" << true << QStringList{"login"};
        QTest::newRow("Logout, mixed case") << "Logout" << true << QStringList{"logout"};
        QTest::newRow("CSV with arguments") << "CSV NOW" << true << QStringList{"csv"};
        QTest::newRow("save") << "WKSP SAVE MACRO" << true << QStringList{"save MACRO"};
        QTest::newRow("save, lower sub-command") << "wksp save MACRO" << true << QStringList{"save MACRO"};
        QTest::newRow("save without a name") << "WKSP SAVE" << true << QStringList{"save "};
        QTest::newRow("del") << "WKSP DEL MACRO" << true << QStringList{"delete MACRO"};
        QTest::newRow("delete") << "WKSP DELETE MACRO" << true << QStringList{"delete MACRO"};
        QTest::newRow("restore") << "WKSP MACRO" << true << QStringList{"restore MACRO"};
        QTest::newRow("restore ignores the rest") << "WKSP MACRO EXTRA" << true << QStringList{"restore MACRO"};
        QTest::newRow("refused") << "WKSP SAVE BAD" << true << QStringList{"status WKSP: BAD not saved"};
        QTest::newRow("bare WKSP is the board") << "WKSP" << false << QStringList{};
        QTest::newRow("a function") << "GP" << false << QStringList{};
        QTest::newRow("a verb's prefix") << "LOG" << false << QStringList{};
    }
    void routes()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(QStringList, calls);
        QStringList args = typed.split(QLatin1Char(' '));
        const QString verb = args.takeFirst();
        QCOMPARE(router().route(verb, args), taken);
        QCOMPARE(calls_, calls);
    }

    // A verb added by hand: its arguments arrive whole, a later handler replaces the earlier,
    // and one that declines leaves the command to the table.
    void added_verbs()
    {
        ShellRouter router;
        QStringList seen;
        router.add(QStringLiteral("echo"), [&](const QStringList& args) {
            seen = args;
            return false;
        });
        QVERIFY(!router.route(QStringLiteral("ECHO"), {QStringLiteral("A"), QStringLiteral("B C")}));
        QCOMPARE(seen, (QStringList{QStringLiteral("A"), QStringLiteral("B C")}));
        router.add(QStringLiteral("ECHO"), [](const QStringList&) { return true; });
        QVERIFY(router.route(QStringLiteral("echo"), {}));
    }
};

QTEST_GUILESS_MAIN(TestShellRouter)
#include "test_shell_router.moc"
