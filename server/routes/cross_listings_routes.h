#pragma once
// A company's family of listings and how each other line stands against the primary:
//   GET /v1/securities/{id}/listings   ?days=365|730|1825 (730)
// Every line's own close, its close in the family's base currency (the primary's, through
// the reference rate of the close's own day) and its share of the family's traded value; and
// for each leg, measured on the calendar dates both lines closed, its standing multiple
// against the primary (the window's median), the premium where that multiple is par (within
// ±5% of 1), today's multiple against its median, the pair's tracking band and where today's
// deviation ranks in the pair's own history. Opened on any line of the family.
#include <QDate>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

struct Security;

namespace cross_listing_monitor {

inline constexpr double PAR_BAND = 0.05;
// Sessions of the average traded value of a line.
inline constexpr int ADV_SESSIONS = 63;
// Shared days a pair needs for a tracking band.
inline constexpr int MIN_BAND_DAYS = 20;

// The CrossListingsPayload of the family of `security`; none for anything but a stock.
std::optional<Json> payload(const Security& security, int days, QDate today);

}  // namespace cross_listing_monitor
