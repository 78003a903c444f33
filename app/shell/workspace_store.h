#pragma once
// Named desktops: the layout manifest (JSON text) and the encoded dock state (Base64 text)
// stored under "workspaces/{NAME}" in the settings store, one value per workspace, so an
// unreadable value costs only that workspace. Workspaces never leave the machine (a dock
// arrangement is measured for the screen it was made on) and are wiped with the account.
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

#include "core/settings.h"

// A refused workspace name, or a save or deletion the settings file did not take;
// message() is the text to show after "WKSP: ".
class WorkspaceError : public std::invalid_argument {
public:
    explicit WorkspaceError(const QString& message)
        : std::invalid_argument(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

struct Workspace {
    QString name;            // upper case
    QString manifest;        // the layout manifest, JSON text
    QString state;           // the dock state, Base64 text
    QString saved_at;        // local "YYYY-MM-DD HH:MM"; may be empty when read
    QString client_version;  // "?" when it was missing
    int panels = 0;          // panels open at the save
    int format = 1;          // the format it was saved in

    // Whether this client can restore it (saved in a format no newer than its own).
    bool readable() const;
    // The mnemonic of every object element of the manifest ("?" without one), in order.
    QStringList functions() const;
    // (mnemonic, context) of every object element: the security's symbol when it has one,
    // else the arguments joined by single blanks, else empty.
    QList<QPair<QString, QString>> entries() const;
};

class WorkspaceStore {
public:
    static constexpr int FORMAT = 1;
    static constexpr char GROUP[] = "workspaces";
    static constexpr char NAME_RE[] = "^[A-Z0-9_]{1,24}$";
    static const QStringList RESERVED;  // WKSP verbs, never names
    static constexpr char PREVIOUS[] = "PREVIOUS";

    // The name trimmed and upper-cased; throws WorkspaceError when it is empty, reserved or
    // outside NAME_RE.
    static QString normalize(const QString& name);

    // Works on `store` (not owned) or, when none is given, on a store of its own.
    explicit WorkspaceStore(AccountSettings* store = nullptr);

    // Every stored name in the group, in plain character order.
    QStringList names() const;
    // The workspace under the name (trimmed, upper-cased), or none when there is none, it
    // cannot be read, or the name is not a valid workspace name.
    std::optional<Workspace> get(const QString& name) const;
    // get of every name, leaving out the unreadable.
    QList<Workspace> list() const;
    // Normalises the name (throws WorkspaceError), writes the value, syncs, gives the record.
    // Without a time the present local time is used. Throws WorkspaceError when the settings
    // file cannot be written.
    Workspace save(const QString& name, const QString& manifest, const QString& state,
                   int panels, const QString& client_version = QString::fromLatin1(CLIENT_VERSION),
                   const std::optional<QDateTime>& saved_at = std::nullopt);
    // Removes the value under the name (trimmed, upper-cased), readable or not; true when there
    // was one. A name that is not a valid workspace name removes nothing. Throws
    // WorkspaceError when the settings file cannot be written.
    bool delete_(const QString& name);

    AccountSettings& settings() const { return *store_; }

private:
    static QString key_of(const QString& upper_name);
    // The trimmed, upper-cased name when it matches NAME_RE, else none.
    static std::optional<QString> lookup_name(const QString& name);

    std::unique_ptr<AccountSettings> own_;
    AccountSettings* store_;
};
