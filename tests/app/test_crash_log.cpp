/*
 * Runs the crash log against throwaway folders and checks what reaches the disk: path, text,
 * permissions and size. Each slot starts from an environment that init() resets, because log_dir()
 * follows LOCALAPPDATA and XDG_STATE_HOME and a build override decides whether install() takes
 * effect. The escaping exception needs a process of its own, so the binary starts itself again
 * with TAVREL_CRASH_CHILD set and the parent reads the log left behind. That variable splits the
 * slots: crashing_child() runs in the child alone, the others skip there.
 */
#include <QtTest>

#include "core/crash_log.h"
#include "core/resources.h"
#include "support/server_process.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

#include <sys/stat.h>

// Crash log: the folder, the entry format, the size cap, and which builds install the hook.
class CrashLogTest : public QObject {
    Q_OBJECT

    static bool child_mode() { return qEnvironmentVariableIsSet("TAVREL_CRASH_CHILD"); }

    static QString log_file() { return crash_log::log_dir() + QStringLiteral("/crash.log"); }

    // A file that can't be opened gives an empty array, the same as an empty log; the callers'
    // patterns demand an entry, so both fail the match.
    static QByteArray read_log()
    {
        QFile file(log_file());
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

    static mode_t mode_of(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return 0;
        // Drops the file type bits and keeps the permissions: a regular file's 0100600 becomes
        // 0600. The 0 returned for a failed stat matches none of the expected modes.
        return st.st_mode & 07777;
    }

    // One entry: empty line, header with the UTC time, then the report.
    static QString entry_pattern(const QString& kind, const QString& message)
    {
        // Kind and message are escaped and so match literally, while the time is matched by shape
        // only. The pattern carries no anchors: callers add them when nothing may stand before or
        // after the entry.
        return QStringLiteral("\n\u2500\u2500 \\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\+00:00 "
                              "\u2500\u2500\n") +
               QRegularExpression::escape(kind + QStringLiteral(": ") + message) + u'\n';
    }

    // One folder for the whole run, not one per slot, so files and folders made by earlier slots
    // are still there later.
    QTemporaryDir scratch_;

    static void throw_escaping() { throw std::runtime_error("escaped main"); }

private slots:
    void init()
    {
        set_packaged_build_for_testing(std::nullopt);
        // The child must keep the LOCALAPPDATA its parent passed; unsetting it below would send
        // the log where the parent doesn't look.
        if (child_mode())
            return;
        qunsetenv("LOCALAPPDATA");
        qputenv("XDG_STATE_HOME", QFile::encodeName(scratch_.filePath(QStringLiteral("state"))));
        // Comes after the variables are set, since log_file() is worked out from them at each
        // call. Entries are appended, so a leftover log would break the whole-file matches.
        QFile::remove(log_file());
    }

    // Also runs after a failed check has left the slot early, so the override never outlives its
    // slot.
    void cleanup() { set_packaged_build_for_testing(std::nullopt); }

    void log_dir_choice_data()
    {
        QTest::addColumn<QString>("localappdata");  // null: unset
        QTest::addColumn<QString>("expected");       // relative to the scratch folder
        QTest::newRow("unset -> state folder") << QString() << "state/terminal/logs";
        // The literal "" becomes an empty but non-null QString, which keeps this row apart from
        // the unset one above.
        QTest::newRow("empty -> state folder") << "" << "state/terminal/logs";
        QTest::newRow("set") << "local" << "local/terminal/logs";
    }

    void log_dir_choice()
    {
        if (child_mode())
            QSKIP("parent only");
        QFETCH(QString, localappdata);
        QFETCH(QString, expected);
        if (!localappdata.isNull())
            qputenv("LOCALAPPDATA", localappdata.isEmpty()
                                        ? QByteArray()
                                        : QFile::encodeName(scratch_.filePath(localappdata)));
        QCOMPARE(crash_log::log_dir(), scratch_.filePath(expected));
        qunsetenv("LOCALAPPDATA");
    }

    void default_state_folder_under_home()
    {
        if (child_mode())
            QSKIP("parent only");
        // Not restored here: init() sets it again before the next slot.
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(crash_log::log_dir(), QDir::homePath() + QStringLiteral("/.local/state/terminal/logs"));
    }

    void entries_and_modes()
    {
        if (child_mode())
            QSKIP("parent only");
        // This trace has no final newline and the second one has; the expected text ends both with
        // exactly one.
        QVERIFY(crash_log::write_crash(QStringLiteral("std::runtime_error"),
                                        QStringLiteral("first failure"),
                                        QStringLiteral("  frame a\n  frame b")));
        QVERIFY(crash_log::write_crash(QStringLiteral("ValueError"),
                                        QStringLiteral("zweite \u00e6\u00f8\u00e5"),
                                        QStringLiteral("  frame c\n")));
        const QString text = QString::fromUtf8(read_log());
        const QRegularExpression whole(QRegularExpression::anchoredPattern(
            entry_pattern(QStringLiteral("std::runtime_error"), QStringLiteral("first failure")) +
            QStringLiteral("  frame a\n  frame b\n") +
            entry_pattern(QStringLiteral("ValueError"), QStringLiteral("zweite \u00e6\u00f8\u00e5")) +
            QStringLiteral("  frame c\n")));
        QVERIFY2(whole.match(text).hasMatch(), qPrintable(text));

        QCOMPARE(mode_of(crash_log::log_dir()), mode_t(0700));
        // The parent folder is checked too, as it is created along the way. Slots run in
        // declaration order, so this one comes before size_cap() makes the same folders with plain
        // mkpath().
        QCOMPARE(mode_of(scratch_.filePath(QStringLiteral("state/terminal"))), mode_t(0700));
        QCOMPARE(mode_of(log_file()), mode_t(0600));
    }

    void size_cap_data()
    {
        QTest::addColumn<qint64>("existing");
        QTest::addColumn<bool>("kept");
        // The limit applies to the size before writing: 1,000,000 bytes still take another entry
        // and end above the cap, one byte more and the old content goes.
        QTest::newRow("1,000,001 bytes replaced") << qint64(1000001) << false;
        QTest::newRow("exactly 1,000,000 kept") << qint64(1000000) << true;
    }

    void size_cap()
    {
        if (child_mode())
            QSKIP("parent only");
        QFETCH(qint64, existing);
        QFETCH(bool, kept);
        QVERIFY(QDir().mkpath(crash_log::log_dir()));
        {
            // The inner scope closes the file, so all the filler is on disk before write_crash()
            // looks at its size.
            QFile file(log_file());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(existing, 'x'));
        }
        QVERIFY(crash_log::write_crash(QStringLiteral("E"), QStringLiteral("m"), QString()));
        const QByteArray log = read_log();
        const QRegularExpression alone(
            QRegularExpression::anchoredPattern(entry_pattern(QStringLiteral("E"), QStringLiteral("m"))));
        if (kept) {
            QVERIFY(log.size() > existing);
            QVERIFY(log.startsWith(QByteArray(existing, 'x')));
            // Skipping the filler leaves just the new entry, which must match from end to end.
            QVERIFY(alone.match(QString::fromUtf8(log.mid(existing))).hasMatch());
        } else {
            // Shows only the first 200 bytes on failure, as the log may still hold a million bytes
            // of filler.
            QVERIFY2(alone.match(QString::fromUtf8(log)).hasMatch(), log.left(200).constData());
        }
    }

    void unwritable_folder_fails_quietly()
    {
        if (child_mode())
            QSKIP("parent only");
        const QString blocker = scratch_.filePath(QStringLiteral("blocker"));
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        qputenv("LOCALAPPDATA", QFile::encodeName(blocker));  // a file where a folder must go
        QVERIFY(!crash_log::write_crash(QStringLiteral("E"), QStringLiteral("m"), QString()));
        // Returns no result to check; the slot passes if the call comes back despite the unusable
        // folder.
        crash_log::report_unhandled(QStringLiteral("E"), QStringLiteral("m"), QString());
        qunsetenv("LOCALAPPDATA");
    }

    void development_run_writes_nothing()
    {
        if (child_mode())
            QSKIP("parent only");
        // A folder no other slot uses: "state" may exist already, and the last check requires that
        // not even the folder is created.
        qputenv("XDG_STATE_HOME", QFile::encodeName(scratch_.filePath(QStringLiteral("dev-state"))));
        set_packaged_build_for_testing(false);
        crash_log::install();
        QVERIFY(!crash_log::installed());
        crash_log::report_unhandled(QStringLiteral("std::runtime_error"), QStringLiteral("dev"),
                                    QString());
        QVERIFY(!QFile::exists(log_file()));
        QVERIFY(!QFile::exists(crash_log::log_dir()));
    }

    void packaged_build_logs_escaping_exception()
    {
        if (child_mode())
            QSKIP("parent only");
        QTemporaryDir local;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVREL_CRASH_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("LOCALAPPDATA"), local.path());
        child.setProcessEnvironment(env);
        // Brings the child's error output into the text shown when its log can't be opened.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The argument names a slot, so Qt Test runs only that one in the child.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("crashing_child")});
        QVERIFY(child.waitForFinished(30000));
        const QByteArray output = child.readAll();
        // The default handling still runs: the process ends abnormally.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QFile file(local.filePath(QStringLiteral("terminal/logs/crash.log")));
        QVERIFY2(file.open(QIODevice::ReadOnly), output.constData());
        const QString text = QString::fromUtf8(file.readAll());
        // First the event-loop report, then the exception that ended the process.
        QVERIFY2(QRegularExpression(QStringLiteral("^") +
                                    entry_pattern(QStringLiteral("KeyError"),
                                                  QStringLiteral("handled in the loop")))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        // Left unanchored because this entry follows the first one and its trace isn't pinned
        // down.
        QVERIFY2(QRegularExpression(entry_pattern(QStringLiteral("std::runtime_error"),
                                                  QStringLiteral("escaped main")))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
    }

    void resource_paths()
    {
        if (child_mode())
            QSKIP("parent only");
        set_packaged_build_for_testing(false);
        QCOMPARE(app_root(), QDir::cleanPath(QStringLiteral(TAVREL_SOURCE_ROOT)));
        QCOMPARE(resource_path(QStringLiteral("app/theme/dock.qss")),
                 app_root() + QStringLiteral("/app/theme/dock.qss"));
        QVERIFY(QFile::exists(resource_path(QStringLiteral("app/theme/terminal.qss"))));

        const QImage icon(resource_path(QStringLiteral("assets/tavrel.ico")));
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        // A clear corner and a solid centre show that the icon's transparency survives decoding.
        QCOMPARE(qAlpha(icon.pixel(16, 16)), 255);
        icon.save(test_artifact_path(QStringLiteral("tavrel_icon.png")));

        set_packaged_build_for_testing(true);
        // With the binary in /opt/x/bin this gives /opt/x/share/tavrel-terminal; cleanPath() folds
        // the "..".
        QCOMPARE(app_root(), QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                             QStringLiteral("/../share/tavrel-terminal")));
    }

    // Runs only in the child started above: a packaged build whose exception escapes.
    void crashing_child()
    {
        // Without this skip the parent's own run would reach the throw below and end there.
        if (!child_mode())
            QSKIP("child only");
        // Must precede install(), which leaves the hook out when the build doesn't count as
        // packaged.
        set_packaged_build_for_testing(true);
        crash_log::install();
        QVERIFY(crash_log::installed());
        // Writes its entry and returns, so the log holds this report before the one from the
        // exception.
        crash_log::report_unhandled(QStringLiteral("KeyError"), QStringLiteral("handled in the loop"),
                                    QStringLiteral("  frame\n"));
        // An exception leaving a noexcept frame reaches std::terminate with the error active.
        []() noexcept { throw_escaping(); }();
    }
};

QTEST_MAIN(CrashLogTest)
#include "test_crash_log.moc"
