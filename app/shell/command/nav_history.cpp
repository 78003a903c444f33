/*
 * Moves panel states between two stacks per dock, with the end of each list as its top. push
 * records a state and clears the forward stack; step, shared by both directions, pops from one
 * stack and puts the caller's current state on the other. With back [A, B] and C showing, a step
 * back gives B and leaves back [A] and forward [C]. The functions at the end supply the
 * registry-based test that a caller can hand to a step.
 */
#include "shell/command/nav_history.h"

#include <nlohmann/json.hpp>

#include "shell/command/registry.h"

namespace {

// Objects compare member by member whatever their member order (the wire type keeps order,
// and its own == would call two identical securities different).
bool same_json(const Json& a, const Json& b)
{
    if (a.is_object() && b.is_object()) {
        // Equal sizes make the one-way lookup below sufficient; without this, {a} would equal {a,
        // b}.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !same_json(it.value(), *other)) return false;
        }
        return true;
    }
    // Unlike object members, array elements must match in position: [1, 2] differs from [2, 1].
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i])) return false;
        return true;
    }
    // Reached by scalars and by values of different kinds; an object against an array is simply
    // unequal here.
    return a == b;
}

}  // namespace

bool NavState::operator==(const NavState& other) const
{
    if (mnemonic != other.mnemonic || args != other.args) return false;
    // Once both sides agree on having a security, the last line may dereference the other one
    // after testing only its own.
    if (security.has_value() != other.security.has_value()) return false;
    return !security || same_json(security->json(), other.security->json());
}

void NavHistory::push(const QString& dock, const NavState& state)
{
    QList<NavState>& back = back_[dock];
    back.append(state);
    // The front holds the oldest states, so a 51st entry removes exactly one from there.
    if (back.size() > NAV_DEPTH) back.remove(0, back.size() - NAV_DEPTH);
    forward_.remove(dock);
}

// Each successful step takes at least one state and adds one, so the two stacks of a dock together
// never outgrow what push left, and no trimming is needed here.
std::optional<NavState> NavHistory::step(Stacks& from, Stacks& to, const QString& dock,
                                         const NavState& current, const Acceptable& acceptable)
{
    const auto it = from.find(dock);
    if (it == from.end()) return std::nullopt;
    QList<NavState>& source = it.value();
    while (!source.isEmpty()) {
        NavState state = source.takeLast();
        // An empty acceptance function accepts every state.
        if (acceptable && !acceptable(state)) continue;
        // from and to are different hashes, so inserting a dock here cannot invalidate the source
        // reference.
        to[dock].append(current);
        return state;
    }
    return std::nullopt;
}

std::optional<NavState> NavHistory::step_back(const QString& dock, const NavState& current,
                                              const Acceptable& acceptable)
{
    return step(back_, forward_, dock, current, acceptable);
}

std::optional<NavState> NavHistory::step_forward(const QString& dock, const NavState& current,
                                                 const Acceptable& acceptable)
{
    return step(forward_, back_, dock, current, acceptable);
}

// True means only that states are stored; a step can still give none if its test rejects them all.
// Reading by value() adds no entry for an unknown dock.
bool NavHistory::can_back(const QString& dock) const { return !back_.value(dock).isEmpty(); }

bool NavHistory::can_forward(const QString& dock) const
{
    return !forward_.value(dock).isEmpty();
}

void NavHistory::drop(const QString& dock)
{
    back_.remove(dock);
    forward_.remove(dock);
}

bool nav_state_acceptable(const NavState& state, const MnemonicRegistry& registry)
{
    const FunctionSpec* spec = registry.get(state.mnemonic);
    // The null test must come first, as the gate takes the row by reference.
    return spec && !unsupported_message(*spec, state.security);
}

bool nav_state_acceptable(const NavState& state) { return nav_state_acceptable(state, REGISTRY); }
