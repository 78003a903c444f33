#pragma once
// What CBQ reads of the server: the metadata's wiring of one exchange, and the answers of one
// load stored by part, each part's answer checked for its shape before it is kept.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "payloads/macro_rows.h"
#include "functions/markets/most_payload.h"
#include "payloads/board_payloads.h"
#include "payloads/market_payloads.h"
#include "payloads/price_payloads.h"
#include "core/json.h"

namespace functions::markets {

// The parts of one load, as requests name them and CbqParts keeps them.
namespace cbq_part {
inline const QString INDICES = QStringLiteral("indices");
inline const QString FX = QStringLiteral("fx");
inline const QString ACTIVE = QStringLiteral("active");
inline const QString NEWS = QStringLiteral("news");
inline const QString RATES = QStringLiteral("rates_series");
inline const QString MACRO = QStringLiteral("macro");
inline const QString SPREADS = QStringLiteral("spreads");
inline const QString DECISION = QStringLiteral("decision");
}  // namespace cbq_part

// What the metadata wires for one exchange; every field empty when the metadata is absent or
// does not list the exchange.
struct MarketWiring {
    QString exchange;
    QString market;  // country code
    QString market_name;
    QString currency;
    QString benchmark_index;
    QString policy_rate_key;
    QString curve_country;
    QString events_country;
};

// The `markets` entry of the metadata whose exchange equals `exchange`.
MarketWiring market_wiring(const Json* meta, const QString& exchange);

// The exchange of the one metadata market whose country code is `country`; empty when none
// or several have it.
QString exchange_of_country(const Json* meta, const QString& country);

// A macro print as the latest-prints table shows it: the row read, with its value as served.
struct CbqPrint {
    ::macro::MacroLatestRow row;
    QString served;  // the value's text as served; empty when it does not read as a finite number
};

// What one load has gathered. A part is absent until requested, pending once sent and landed
// once answered or failed (a failed part lands empty).
struct CbqParts {
    QHash<QString, bool> landed;  // part -> landed; absent: never requested
    IndexReturns indices;
    FxReturns fx;
    MostActivePayload active;
    QList<NewsArticle> news;
    QList<CbqPrint> rates_series;
    QList<CbqPrint> macro;
    CurveSpreadsPayload spreads;
    QList<EconomicEvent> decision;
    QStringList errors;  // "{part}: {error}", in the order the failures came

    bool requested(const QString& part) const { return landed.contains(part); }
    bool pending(const QString& part) const { return landed.contains(part) && !landed.value(part); }
    bool any_pending() const;
    // Stores an answer under its part; false (and nothing stored) when the answer does not
    // read as that part's shape.
    bool accept(const QString& part, const Json& answer);
};

// The value of a macro key: the first row with that key in the rates series, then in the
// macro prints; none when no row has it or its value does not read.
std::optional<double> cbq_series_value(const CbqParts& parts, const QString& key);

}  // namespace functions::markets
