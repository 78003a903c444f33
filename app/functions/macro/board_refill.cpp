/*
 * Compares new board rows with those last given to a model, refills the model only on a
 * difference, and then keeps a copy for the next comparison.
 */
#include "functions/macro/board_refill.h"

#include <algorithm>
#include <variant>

namespace functions::macro {

namespace {

bool same_entry(const BoardEntry& a, const BoardEntry& b)
{
    // Both must be the same kind of entry, or the std::get calls below would throw.
    if (a.index() != b.index()) return false;
    if (const auto* row = std::get_if<BoardRow>(&a)) return row->map() == std::get<BoardRow>(b).map();
    const SectionRow& x = std::get<SectionRow>(a);
    const SectionRow& y = std::get<SectionRow>(b);
    return x.title == y.title && x.stat == y.stat && x.stat_colour == y.stat_colour;
}

}  // namespace

bool refill_if_changed(BoardModel* model, std::optional<BoardEntries>& shown, const BoardEntries& rows)
{
    // An empty `shown` means nothing was given yet, so a first call fills the model even with no
    // rows.
    if (shown && std::equal(shown->begin(), shown->end(), rows.begin(), rows.end(), same_entry)) return false;
    model->set_rows(rows);
    shown = rows;
    return true;
}

}  // namespace functions::macro
