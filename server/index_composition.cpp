/*
 * A fixed table lists the members of each index, and weights are computed from it on every call. A
 * member's share of the stored market value is scaled by what the outside members leave, so with a
 * positive total the stored weights and outside shares add up to 1.
 */
#include "server/index_composition.h"

#include "server/fundamentals_model.h"
#include "server/security_master.h"

namespace index_composition {

namespace {

// Both ends are included: 2001 to 2027 gives 27 ids.
std::vector<qint64> id_range(qint64 first, qint64 last)
{
    std::vector<qint64> out;
    for (qint64 id = first; id <= last; ++id) out.push_back(id);
    return out;
}

const std::vector<Composition>& table()
{
    // Built on first use and never changed, so pointers into it stay valid.
    static const std::vector<Composition> rows = {
        {9001, id_range(2001, 2027), true, {}},
        {9002, {2001, 2002, 2003, 2004, 2005, 2006, 2007, 2022, 2023, 2024}, true, {}},
        // A price-weighted average: no weights are published.
        {9003, {2001, 2002, 2003, 2008, 2012, 2013, 2014, 2015, 2016, 2017, 2018, 2021, 2022, 2023, 2025, 2027}, false, {}},
        {9004, id_range(1001, 1027), true, {{"BORR", "OL", "Borr Drilling Ltd", "Energy", "NOK", 0.004}}},
        {9005, id_range(1001, 1025), true, {}},
        {9006, id_range(3001, 3013), true, {}},
        {9007, id_range(4001, 4013), true, {}},
    };
    return rows;
}

double market_value_usd(qint64 id)
{
    const Security* s = find_security(id);
    // An id without a security counts as 0 and adds nothing to a total.
    return s ? fundamentals_model::market_value_usd(*s) : 0.0;
}

}  // namespace

const Composition* composition_of(qint64 index_id)
{
    for (const Composition& c : table())
        if (c.index_id == index_id) return &c;
    return nullptr;
}

double outside_share(const Composition& index)
{
    double share = 0;
    for (const OutsideMember& o : index.outside) share += o.weight_share;
    return share;
}

double weight_of(const Composition& index, qint64 member_id)
{
    if (!index.weighted) return 0.0;
    double total = 0;
    bool member = false;
    for (qint64 id : index.members) {
        total += market_value_usd(id);
        member = member || id == member_id;
    }
    // Written as a negation so that a NaN total is caught as well as zero.
    if (!member || !(total > 0)) return 0.0;
    // With an outside share of 0.004, a member holding a tenth of the stored value weighs 0.1 *
    // 0.996 = 0.0996.
    return market_value_usd(member_id) / total * (1.0 - outside_share(index));
}

}  // namespace index_composition
