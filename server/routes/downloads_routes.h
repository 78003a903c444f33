#pragma once
// The update manifest and the installer it names (no token needed):
//   GET /downloads/latest.json   {"version", "url", "sha256", "notes"} for the offered version
//   GET /downloads/<file>        the installer, a small POSIX shell script
// With test routes, /downloads/test/manifest/<variant> serves broken or special manifests and
// /downloads/test/file/<variant> installer answers with odd framing, statuses and redirects.
#include <QByteArray>
#include <QString>

// The installer's file name and body for an offered version.
QString served_installer_name(const QString& version);
QByteArray served_installer_script(const QString& version);
