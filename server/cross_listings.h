#pragma once
// The stand-in's families of listings: a company's primary listing and the other lines of
// the same stock (a second venue, a depositary receipt, a second share class on the same
// exchange). A line other than the primary (a leg) has no price walk of its own: its close is
// the primary's close of the same date (the last one before, when the primary's exchange is
// shut), converted into the leg's currency through the reference rates, times the primary
// shares one unit of the leg stands for, times a small premium that wanders around the
// leg's own structural level. So the legs' charts, quotes and the cross-listing monitor tell
// one story.
#include <QtGlobal>

#include <vector>

namespace cross_listings {

struct Leg {
    qint64 id = 0;
    double shares = 1.0;      // primary shares one unit of the leg stands for (an ADR's ratio)
    double premium = 0.0;     // the leg's structural premium to the primary, a log fraction
    bool same_venue = false;  // linked on the primary's own exchange (a second share class)
};

struct Family {
    qint64 primary = 0;
    std::vector<Leg> legs;
};

// Every family, primary listings in security-master order.
const std::vector<Family>& families();
// The family a listing belongs to (as primary or as leg); nullptr for a listing without one.
const Family* family_of(qint64 security_id);
// The leg entry of a non-primary listing; nullptr for a primary or an unrelated listing.
const Leg* leg_of(qint64 security_id);
// The primary listing of a leg's family; the id itself for anything else.
qint64 primary_of(qint64 security_id);

}  // namespace cross_listings
