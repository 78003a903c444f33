/*
 * Resolves data file paths from a root worked out on every call, so a test override takes effect
 * at once.
 */
#include "core/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

std::optional<bool>& packaged_override()
{
    static std::optional<bool> value;
    return value;
}

}  // namespace

QString executable_dir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Linux's link to the running binary; canonicalPath() follows it and drops the file name.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

bool packaged_build()
{
    // Tests the optional itself, so an override of false still counts.
    if (packaged_override())
        return *packaged_override();
#ifdef TAVREL_PACKAGED
    return true;
#else
    return false;
#endif
}

void set_packaged_build_for_testing(std::optional<bool> packaged)
{
    packaged_override() = packaged;
}

QString app_root()
{
    if (packaged_build()) {
        // <prefix>/bin/terminal -> <prefix>/share/tavrel-terminal
        return QDir::cleanPath(executable_dir() + QStringLiteral("/../share/tavrel-terminal"));
    }
    return QDir::cleanPath(QStringLiteral(TAVREL_SOURCE_ROOT));
}

QString resource_path(const QString& relative)
{
    // An absolute argument comes back unchanged, without the root.
    return QDir(app_root()).filePath(relative);
}
