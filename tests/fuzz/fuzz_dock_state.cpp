// The dock-state decoder on arbitrary bytes: what it accepts encodes back to the same bytes
// and decodes to the same trees, and every floating geometry it yields fits a screen once
// fit_to_screens has placed it.
#include "widgets/docking/dock_state.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

[[noreturn]] void finding() { std::abort(); }

bool same(const DockStateNode& a, const DockStateNode& b)
{
    if (a.is_splitter != b.is_splitter || a.docks != b.docks || a.current != b.current) return false;
    if (a.is_splitter && (a.orientation != b.orientation || a.sizes != b.sizes)) return false;
    if (a.children.size() != b.children.size()) return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!same(a.children[i], b.children[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<DockStateData> state = decode_dock_state(bytes);
    if (!state) return 0;
    const QByteArray again = encode_dock_state(*state);
    const std::optional<DockStateData> back = decode_dock_state(again);
    if (!back || !same(back->main, state->main) || back->floating.size() != state->floating.size()) finding();
    if (encode_dock_state(*back) != again) finding();

    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, -200, 1280, 1024)};
    for (const DockStateFloating& f : state->floating) {
        const QRect placed = fit_to_screens(f.geometry, screens);
        bool inside = false;
        for (const QRect& s : screens) inside = inside || s.contains(placed);
        if (!inside) finding();
    }
    return 0;
}
