#pragma once
// Browser-style back and forward stacks for every dock, keyed by dock name. An entry is the
// (function, security, arguments) a panel showed when a navigation replaced it. Plain data:
// the shell decides when to push and which stored states may still be rebuilt, by handing
// each step an acceptance test. Nothing here is ever persisted.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "shell/command/security_summary.h"

class MnemonicRegistry;

// The most states a dock's back stack keeps.
inline constexpr int NAV_DEPTH = 50;

struct NavState {
    QString mnemonic;
    std::optional<SecuritySummary> security;
    QStringList args;

    // All three fields equal; securities compared member by member, whatever their order.
    bool operator==(const NavState& other) const;
    bool operator!=(const NavState& other) const { return !(*this == other); }
};

class NavHistory {
public:
    using Acceptable = std::function<bool(const NavState&)>;

    // Records the state a navigation leaves: appended to the back stack (trimmed to the
    // newest NAV_DEPTH), and the forward stack is dropped.
    void push(const QString& dock, const NavState& state);
    // Takes states off the back stack until `acceptable` takes one (rejected ones are gone
    // for good); then `current` goes on the forward stack and the accepted state is given.
    // None, with the forward stack untouched, when the back stack runs out.
    std::optional<NavState> step_back(const QString& dock, const NavState& current,
                                      const Acceptable& acceptable);
    // The same from the forward stack to the back stack.
    std::optional<NavState> step_forward(const QString& dock, const NavState& current,
                                         const Acceptable& acceptable);

    bool can_back(const QString& dock) const;
    bool can_forward(const QString& dock) const;
    // Forgets both stacks of a dock.
    void drop(const QString& dock);

    // The stacks as they stand, bottom first (empty for an unknown dock).
    QList<NavState> back_stack(const QString& dock) const { return back_.value(dock); }
    QList<NavState> forward_stack(const QString& dock) const { return forward_.value(dock); }

private:
    using Stacks = QHash<QString, QList<NavState>>;
    static std::optional<NavState> step(Stacks& from, Stacks& to, const QString& dock,
                                        const NavState& current, const Acceptable& acceptable);

    Stacks back_;
    Stacks forward_;
};

// The shell's test for a stored state: its function is still registered and the asset-class
// gate passes on its security (silently: the message is not shown).
bool nav_state_acceptable(const NavState& state, const MnemonicRegistry& registry);
// nav_state_acceptable over the process-wide registry.
bool nav_state_acceptable(const NavState& state);
