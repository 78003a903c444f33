// The settings file as the client opens it, on arbitrary bytes: the check that sets an
// unreadable file aside, then QSettings' INI reader and the client's readers over what it
// found (the theme, the account id, the language, every workspace, the synced preferences).
// Besides the sanitizers' checks: an unreadable file is always moved aside, a readable one
// never, and every theme value read is within its bounds.
#include "core/settings.h"
#include "shell/workspace_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

[[noreturn]] void finding() { std::abort(); }

QTemporaryDir* scratch = nullptr;
quint64 serial = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    scratch = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // A file of its own per input: QSettings keeps what it read of a file for the process.
    const QString path = scratch->filePath(QStringLiteral("s%1.conf").arg(++serial));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) finding();
        file.write(bytes);
    }
    const bool readable = settings_text_readable(bytes);
    {
        AccountSettings store(path);
        if (QFile::exists(path + QStringLiteral(".corrupt")) == readable) finding();
        (void)take_settings_notice();

        const ThemeSettings theme = load_theme_settings(&store);
        if (theme.font_size < FONT_SIZE_MIN || theme.font_size > FONT_SIZE_MAX) finding();
        if (!THEME_MODES.contains(theme.mode)) finding();
        if (theme.accent.size() != 7 || theme.up.size() != 7 || theme.down.size() != 7) finding();
        (void)stored_account_id(&store);
        (void)stored_language(&store);
        (void)prefs_dirty(&store);
        (void)synced_prefs(&store);
        const WorkspaceStore workspaces(&store);
        for (const Workspace& ws : workspaces.list()) {
            (void)ws.functions();
            (void)ws.entries();
        }
    }
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".corrupt"));
    return 0;
}
