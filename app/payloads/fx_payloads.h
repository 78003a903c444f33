#pragma once
// The reference-rate history of one currency pair (GET /v1/fx?base= &quote= &from=), read by
// every panel that sets a currency pair beside its own figures, and the codes such a pair is
// made of. A row whose date or rate does not read (or whose rate is not finite) is skipped.
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"

// One stored daily reference rate: units of the quote currency for one unit of the base.
struct FxRate {
    QString date;  // YYYY-MM-DD as served
    double rate = 0;
};

struct FxHistory {
    QString base;   // as served; empty when absent
    QString quote;  // as served; empty when absent
    std::vector<FxRate> rates;  // in answer order

    // (epoch seconds, rate) of every row, sorted by time.
    std::vector<std::pair<double, double>> points() const;
};

FxHistory read_fx_history(const Json& answer);
// False for an answer that is no object or whose rates are there and none reads (members of
// the wrong types); an empty history reads.
bool fx_history_readable(const FxHistory& history, const Json& answer);

// Whether a code may be sent as a currency of a pair: three letters A-Z.
bool is_currency_code(const QString& code);
// The pair's text, base then quote ("USDNOK"); none unless both are currency codes.
std::optional<QString> fx_pair_text(const QString& base, const QString& quote);
