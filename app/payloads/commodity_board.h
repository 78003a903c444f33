#pragma once
// The commodity board of GET /v1/commodities: one entry per configured commodity spot line
// with its latest stored close and the day's move, in the server's board order (entries of
// one group stand together). DES reads the entry of its security; the commodities board
// reads every entry.
#include <QList>
#include <QString>

#include <optional>

#include "core/json.h"

struct CommodityEntry {
    QString code;      // the ticker of its security on the exchange COMM
    QString name;
    QString currency;
    QString unit;      // may be empty
    QString group;     // empty when missing or null
    std::optional<double> last;        // latest stored close; missing before the first one
    std::optional<double> change;      // in price units
    std::optional<double> change_pct;  // percent units (1.5 means 1.5 %)
    QString date;                      // day of the latest close; empty when missing
    std::optional<qint64> security_id; // none while the commodity has no security
};

struct CommodityBoard {
    QList<CommodityEntry> commodities;

    // The first entry whose security_id equals `id`, or nullptr.
    const CommodityEntry* entry_of(qint64 id) const;
};

// A non-object answer, a missing list and non-object entries read as nothing; every number
// through the finite reader (null, text that is no number, inf and nan are missing).
CommodityBoard read_commodity_board(const Json& answer);
