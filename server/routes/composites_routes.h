#pragma once
// The account's own composite definitions and the series evaluated from them:
//   GET    /v1/cix              the caller's definitions, in the order they were made
//   POST   /v1/cix              {code, name, kind, base_currency, adjusted, legs:[{security_id, weight}]}
//   PUT    /v1/cix/{id}         the whole definition again
//   DELETE /v1/cix/{id}
//   GET    /v1/cix/{id}/series  the composite evaluated over the stored closes
// Every path needs a bearer token and touches only the caller's rows: another account's
// composite reads as missing (404). Only the definition is stored; the series is computed at
// each read: a basket as a daily-rebalanced return index rebased to 100, a spread as the
// weighted sum of its two legs' prices, a ratio as the first leg's weighted price over the
// second's, every price in the base currency. A definition the rules refuse answers 422 with
// a detail. The demo account starts with a few composites; a new account with none.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <vector>

using Json = nlohmann::ordered_json;

namespace composites {

struct Leg {
    qint64 security_id = 0;
    QString weight;  // decimal text as stored
};

struct Definition {
    qint64 id = 0;
    QString code, name, kind, base_currency, adjusted;
    std::vector<Leg> legs;
};

// The CixSeriesPayload of a definition as of `today`.
Json series_json(const Definition& definition, QDate today);

}  // namespace composites
