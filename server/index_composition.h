#pragma once
// What the stand-in's indices are made of: each kept index's members in the security master,
// the members it lists outside the stored markets, and the weights its provider publishes.
// The generated index levels are built from these members (server/market_data.cpp), and the
// member boards report the same weights, so a board's weighted member moves add up to the
// index's own move.
#include <QString>

#include <vector>

namespace index_composition {

// A member outside the stored markets: it is listed, weighted and never priced.
struct OutsideMember {
    const char* ticker;
    const char* exchange;
    const char* name;
    const char* sector;
    const char* currency;
    double weight_share;  // its share of the published weights
};

struct Composition {
    qint64 index_id = 0;
    std::vector<qint64> members;  // in the security master, in table order
    bool weighted = true;         // false: a price-weighted average, no weights published
    std::vector<OutsideMember> outside;
};

// The composition of an index whose membership is kept, or nullptr.
const Composition* composition_of(qint64 index_id);

// The published weight of a stored member of a weighted index: its share of the stored
// members' market value, scaled down to what the members outside the stored markets leave.
// 0 for an id that is not a member or an index without weights.
double weight_of(const Composition& index, qint64 member_id);

// The share of the published weights the members outside the stored markets hold.
double outside_share(const Composition& index);

}  // namespace index_composition
