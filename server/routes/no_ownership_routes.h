#pragma once
// The Norwegian shareholder register, one income year at a time (each year's 31 December
// snapshot), corporate shareholders only:
//   GET /v1/no-ownership/search                  ?q=  (name, former name or organisation number)
//   GET /v1/no-ownership/{orgnr}/shareholders    ?year=YYYY (the newest loaded year when absent)
//   GET /v1/no-ownership/{orgnr}/holdings        ?year=YYYY
//   GET /v1/no-ownership/{orgnr}/history
//   GET /v1/no-ownership/{orgnr}/graph           ?direction=up|down &year=YYYY
// Five years are loaded, the newest being the one before the server clock's year from May on
// (when that year's extract is published), the year before last until then. The
// register is a graph with cycles and shared subsidiaries; the graph walk marks a company
// met again as a repeat and cuts branches beyond its depth or node budget.
#include <QList>

namespace no_ownership {

inline constexpr int YEARS_LOADED = 5;
inline constexpr int WALK_DEPTH = 4;
inline constexpr int WALK_NODES = 400;

// The loaded income years, oldest first, by the server clock.
QList<int> years_loaded();

}  // namespace no_ownership
