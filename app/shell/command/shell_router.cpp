/*
 * Dispatches verbs to handlers through a hash keyed by the upper-cased verb, and reports false
 * when the command was not taken so that the caller can try elsewhere. shell_verbs fills such a
 * router with closures over the window's actions.
 */
#include "shell/command/shell_router.h"

#include <memory>
#include <utility>

#include "shell/workspace_store.h"

void ShellRouter::add(const QString& verb, Handler handler)
{
    handlers_.insert(verb.toUpper(), std::move(handler));
}

bool ShellRouter::route(const QString& verb, const QStringList& args) const
{
    const auto it = handlers_.constFind(verb.toUpper());
    // The middle test skips an empty handler, whose call would throw std::bad_function_call.
    return it != handlers_.constEnd() && it.value() && it.value()(args);
}

namespace {

// A handler that runs `run` and takes the command whatever its arguments.
ShellRouter::Handler always(std::function<void()> run)
{
    return [run = std::move(run)](const QStringList&) {
        // A missing action still counts as taking the command.
        if (run) run();
        return true;
    };
}

}  // namespace

ShellRouter shell_verbs(ShellVerbs verbs_in)
{
    // Shared ownership keeps the actions alive inside the WKSP handler after this function
    // returns, through copies of the router too.
    const auto verbs = std::make_shared<const ShellVerbs>(std::move(verbs_in));
    ShellRouter router;
    router.add(QStringLiteral("LOGIN"), always(verbs->login));
    router.add(QStringLiteral("LOGOUT"), always(verbs->logout));
    router.add(QStringLiteral("CSV"), always(verbs->export_csv));
    router.add(QStringLiteral("WKSP"), [verbs](const QStringList& args) {
        if (args.isEmpty()) return false;
        const QString sub = args.at(0).toUpper();
        const QString name = args.size() > 1 ? args.at(1) : QString();
        try {
            if (sub == QLatin1String("SAVE")) {
                verbs->save_workspace(name);
            } else if (sub == QLatin1String("DEL") || sub == QLatin1String("DELETE")) {
                verbs->delete_workspace(name);
            } else {
                // Passes the name as typed, not the upper-cased sub used for matching.
                verbs->restore_workspace(args.at(0));
            }
        } catch (const WorkspaceError& error) {
            verbs->show_status(QStringLiteral("WKSP: %1").arg(error.message()));
        }
        // A reported failure also counts as taken, so it does not fall through to the function
        // table.
        return true;
    });
    return router;
}
