#pragma once
// The shell's own verbs: LOGIN, LOGOUT, CSV and WKSP with a sub-command. Each verb registers
// a handler with the router, and the main window asks the router with every parsed command
// before it looks the mnemonic up in the function table. Verbs match in any letter case, as
// the command bar reads them (the parser upper-cases every mnemonic).
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class ShellRouter {
public:
    // Runs the verb with the command's arguments; answers whether it took the command. One
    // that declines (WKSP without a sub-command) falls through to the function table.
    using Handler = std::function<bool(const QStringList& args)>;

    // A later handler for the same verb replaces the earlier one.
    void add(const QString& verb, Handler handler);

    // Runs the handler of `verb`, if there is one; answers whether it took the command.
    bool route(const QString& verb, const QStringList& args) const;

private:
    QHash<QString, Handler> handlers_;
};

// What the shell's verbs do, given by the window that runs them.
struct ShellVerbs {
    std::function<void()> login;
    std::function<void()> logout;
    std::function<void()> export_csv;
    // The workspace actions; they throw WorkspaceError for a name or a store that fails.
    std::function<void(const QString& name)> save_workspace;
    std::function<void(const QString& name)> delete_workspace;
    std::function<void(const QString& name)> restore_workspace;
    // A status-bar message (a workspace action's failure).
    std::function<void(const QString& message)> show_status;
};

// A router holding the shell's verbs over `verbs`:
//   LOGIN, LOGOUT, CSV        run whatever their arguments;
//   WKSP SAVE name            saves; WKSP DEL name and WKSP DELETE name delete;
//   WKSP name                 restores; a bare WKSP falls through (the board of workspaces);
// a WorkspaceError shows as "WKSP: <message>".
ShellRouter shell_verbs(ShellVerbs verbs);
