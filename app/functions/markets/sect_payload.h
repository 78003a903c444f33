#pragma once
// The answers of the sectors-by-exchange boards:
//   GET /v1/markets/{exchange}/sectors   the rollup, one entry per sector
//   GET /v1/markets/{exchange}/listings  the listed names in a chosen order
// Numbers arrive as JSON numbers or decimal text and go through to_float; a missing, null,
// unreadable or non-finite value is missing, never 0. A null sector is the unclassified names.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"

namespace functions::markets {

struct SectorEntry {
    std::optional<QString> sector;  // none: the unclassified names
    std::optional<qint64> names;
    std::optional<double> weight_pct;
    std::optional<double> change_pct;  // cap-weighted 1-day move, percent
    qint64 advancing = 0;
    qint64 declining = 0;
};

struct SectorRollupPayload {
    QString exchange;
    std::optional<qint64> names;
    std::optional<qint64> classified;
    std::optional<double> market_cap_usd;
    bool cross_listing_dedup = true;  // only a literal false clears it
    QList<SectorEntry> sectors;       // largest market cap first
};

struct ListingRow {
    QString ticker;
    QString exchange;
    QString name;
    std::optional<QString> sector;
    std::optional<QString> industry;
    QString currency;
    std::optional<double> last;
    std::optional<double> change_pct;
    std::optional<double> turnover;
    std::optional<double> market_cap_usd;
};

struct ListingsPayload {
    std::optional<QString> sector;  // echo; none when no sector was sent
    QString sort;                   // echo
    std::optional<qint64> limit;    // echo
    std::optional<qint64> count;
    std::optional<qint64> total;
    QList<ListingRow> rows;
};

// Whether the answers read at all: a rollup names its exchange as text and lists its sectors;
// a listing echoes its sort as text and its rows carry tickers.
bool rollup_readable(const Json& answer);
bool listings_readable(const Json& answer);

SectorRollupPayload read_sector_rollup(const Json& answer);
ListingsPayload read_listings(const Json& answer);

}  // namespace functions::markets
