#pragma once
// One element of the layout manifest: which panel a dock showed, with its context. A saved
// desktop is the manifest (JSON text of the entries in dock order) beside the docking layer's
// encoded state; the manifest rebuilds the panels, the state puts the docks back in place.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "shell/command/security_summary.h"
#include "core/json.h"

// Settings keys of the desktop written at shut-down (account-local class).
inline const QString LAYOUT_MANIFEST_KEY = QStringLiteral("layout/manifest");
inline const QString LAYOUT_DOCK_STATE_KEY = QStringLiteral("layout/dockState");

struct ManifestEntry {
    QString name;      // the dock name, "DES-3"
    QString mnemonic;  // the function the dock shows now (a dock named "DES-3" may show GP)
    std::optional<SecuritySummary> security;
    QStringList args;

    // {"name", "mnemonic", "security" (the summary's object, or null), "args"}.
    Json to_json() const;
};

// JSON text of the list in order, every non-ASCII character written as a \u escape.
QString manifest_text(const QList<ManifestEntry>& entries);
