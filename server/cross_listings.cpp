#include "server/cross_listings.h"

namespace cross_listings {

const std::vector<Family>& families()
{
    static const std::vector<Family> all = {
        {1001, {{2029, 1.0, -0.0015, false}}},  // Equinor: the New York ADR, one share each
        {1018, {{1027, 1.0, -0.0300, true}}},   // Schibsted: the B shares trade below the A
        {3001, {{2030, 2.0, 0.0010, false}}},   // Shell: the New York ADR, two shares each
    };
    return all;
}

const Family* family_of(qint64 security_id)
{
    for (const Family& f : families()) {
        if (f.primary == security_id) return &f;
        for (const Leg& l : f.legs)
            if (l.id == security_id) return &f;
    }
    return nullptr;
}

const Leg* leg_of(qint64 security_id)
{
    for (const Family& f : families())
        for (const Leg& l : f.legs)
            if (l.id == security_id) return &l;
    return nullptr;
}

qint64 primary_of(qint64 security_id)
{
    if (!leg_of(security_id)) return security_id;
    return family_of(security_id)->primary;
}

}  // namespace cross_listings
