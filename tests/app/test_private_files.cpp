// What the client leaves on disk: the settings store and the crash log private to the user
// (folders 0700, files 0600, also when an earlier client made them readable), a keyring
// secret whose handle the store lost removed at the next sign-in, an unreadable settings
// file moved aside as ".corrupt" once instead of being rewritten, and a store that cannot
// be written reported as such rather than as saved.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "core/crash_log.h"
#include "core/session_seal.h"
#include "core/settings.h"
#include "support/read_only_folder.h"
#include "shell/workspace_store.h"

namespace {

mode_t mode_of(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

bool write_file(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The store of an earlier client, readable by everyone, before this process opens it.
        const QString folder = QFileInfo(default_settings_path()).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(write_file(default_settings_path(), "[server]\naccount=7\n", 0644));
    }

    void settings_store_is_private()
    {
        auto store = open_qsettings();
        QCOMPARE(store->fileName(), default_settings_path());
        QCOMPARE(stored_account_id(store.get()), std::optional<qint64>(7));
        QCOMPARE(mode_of(QFileInfo(default_settings_path()).absolutePath()), mode_t(0700));
        QCOMPARE(mode_of(default_settings_path()), mode_t(0600));

        // Rewritten through the save file, it stays private.
        store->setValue(QStringLiteral("mru/symbols"), QStringLiteral("[]"));
        QVERIFY(sync_settings(*store));
        QCOMPARE(mode_of(default_settings_path()), mode_t(0600));

        // A store in a file of its own is created private as well.
        QTemporaryDir dir;
        AccountSettings own(dir.filePath(QStringLiteral("new/store.ini")));
        own.setValue(QStringLiteral("k"), 1);
        QVERIFY(sync_settings(own));
        QCOMPARE(mode_of(dir.filePath(QStringLiteral("new"))), mode_t(0700));
        QCOMPARE(mode_of(dir.filePath(QStringLiteral("new/store.ini"))), mode_t(0600));
    }

    void crash_log_is_private()
    {
        const QString dir = crash_log::log_dir();
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(::chmod(QFile::encodeName(dir + QStringLiteral("/..")).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        QVERIFY(write_file(dir + QStringLiteral("/crash.log"), "earlier entry\n", 0644));

        QVERIFY(crash_log::write_crash(QStringLiteral("E"), QStringLiteral("m"), QString()));
        QCOMPARE(mode_of(QDir::cleanPath(dir + QStringLiteral("/.."))), mode_t(0700));
        QCOMPARE(mode_of(dir), mode_t(0700));
        QCOMPARE(mode_of(dir + QStringLiteral("/crash.log")), mode_t(0600));
        QVERIFY(read_file(dir + QStringLiteral("/crash.log")).startsWith("earlier entry\n"));
    }

    // The store lost its handle (deleted or reset by hand): the secret it named is orphaned
    // in the keyring until the next sign-in removes it.
    void lost_handle_secret_goes_at_next_sign_in()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no session bus: run through run-test.sh");
        QTemporaryDir dir;
        AccountSettings store(dir.filePath(QStringLiteral("store.ini")));
        QVERIFY(save_session(QStringLiteral("first-session"), &store));
        const QString first = store.value(QStringLiteral("server/session")).toString();
        QCOMPARE(session_seal::unprotect(first), QStringLiteral("first-session"));

        store.QSettings::remove(QStringLiteral("server/session"));
        QVERIFY(sync_settings(store));

        QVERIFY(save_session(QStringLiteral("second-session"), &store));
        const QString second = store.value(QStringLiteral("server/session")).toString();
        QCOMPARE(session_seal::unprotect(first), QString());
        QCOMPARE(session_seal::unprotect(second), QStringLiteral("second-session"));
        clear_session(&store);
    }

    void unreadable_file_is_moved_aside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("unreadable");
        QByteArray binary;
        for (int i = 0; i < 512; ++i) binary.append(char((i * 151 + 7) % 256));
        QTest::newRow("binary") << binary << true;
        QTest::newRow("NUL in text") << QByteArray("[theme]\nmode=dark\0\0\0\n", 21) << true;
        QTest::newRow("not UTF-8") << QByteArray("[theme]\nfont_family=Caf\xe9\n") << true;
        QTest::newRow("escape byte") << QByteArray("[theme]\nmode=\x1b[31m\n") << true;
        QTest::newRow("UTF-8 text") << QByteArray("[theme]\nfont_family=Caf\xc3\xa9 \xe2\x9c\x93\n") << false;
        QTest::newRow("CRLF and tabs") << QByteArray("[theme]\r\nmode=\tdark\r\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void unreadable_file_is_moved_aside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, unreadable);
        QCOMPARE(settings_text_readable(bytes), !unreadable);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.ini"));
        const QString aside = path + QStringLiteral(".corrupt");
        QVERIFY(write_file(path, bytes, 0600));
        take_settings_notice();
        {
            AccountSettings store(path);
            QCOMPARE(QFile::exists(aside), unreadable);
            const QString notice = take_settings_notice();
            if (!unreadable) {
                QCOMPARE(notice, QString());
                QCOMPARE(read_file(path), bytes);
                return;
            }
            QCOMPARE(read_file(aside), bytes);
            QCOMPARE(mode_of(aside), mode_t(0600));
            QCOMPARE(notice, QStringLiteral("settings could not be read — moved aside as %1; starting with clean settings")
                                 .arg(aside));
            // The client starts clean and writes clean text.
            QVERIFY(store.allKeys().isEmpty());
            store.setValue(QStringLiteral("theme/mode"), QStringLiteral("light"));
            QVERIFY(sync_settings(store));
        }
        QVERIFY(settings_text_readable(read_file(path)));
        QVERIFY(!read_file(path).contains("UFFFD"));

        // Once: the clean file is not moved again, and the copy set aside stays as it was.
        AccountSettings again(path);
        QCOMPARE(again.value(QStringLiteral("theme/mode")).toString(), QStringLiteral("light"));
        QCOMPARE(take_settings_notice(), QString());
        QCOMPARE(read_file(aside), bytes);
    }

    // A folder that cannot be written: the writes that matter say so, and once it can be
    // written again they succeed (QSettings keeps its first error for good).
    void unwritable_store_reports_failure()
    {
        QTemporaryDir dir;
        AccountSettings store(dir.filePath(QStringLiteral("store.ini")));
        WorkspaceStore workspaces(&store);
        ReadOnlyFolder read_only(dir.path());
        if (!read_only.ok()) QSKIP("cannot make a folder read-only here");

        try {
            workspaces.save(QStringLiteral("desk"), QStringLiteral("[]"), QString(), 0);
            QFAIL("a save the file did not take reported success");
        } catch (const WorkspaceError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("DESK not saved — settings cannot be written: %1").arg(store.fileName()));
        }
        ThemeSettings look = default_theme_settings();
        look.mode = QStringLiteral("light");
        QVERIFY(!save_theme_settings(look, &store));
        QVERIFY(!read_file(store.fileName()).contains("light"));

        read_only.release();
        QVERIFY(workspaces.save(QStringLiteral("desk"), QStringLiteral("[]"), QString(), 0).name == QStringLiteral("DESK"));
        QVERIFY(save_theme_settings(look, &store));
        QVERIFY(read_file(store.fileName()).contains("light"));
        QVERIFY(read_file(store.fileName()).contains("DESK"));
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
