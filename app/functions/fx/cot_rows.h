#pragma once
// The positioning board's readers: the latest report's featured markets and one market's
// weekly history by category, as sent (counts as numbers or decimal text; a withheld week is
// a gap, never a 0); the drill of a catalogue link; the contract formatters.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "analytics/positioning.h"
#include "core/formatters.h"
#include "core/json.h"

namespace functions::fx {

// One featured market of the latest report.
struct CotMarket {
    QString report;  // report family
    QString code;
    QString label;   // the label, else the source's name, else the code
    QString group;   // band name: the catalogue's band, else the source's group, else "Other"
    QString name;    // the source's market name; empty when absent
    std::optional<QString> units;
    std::optional<QString> link;
    QHash<QString, double> values;  // the latest row's readable counts

    QString key() const { return report + QLatin1Char(':') + code; }
    std::optional<double> value(const QString& name) const;
};

struct CotLatest {
    std::optional<QDate> report_date;
    QList<CotMarket> markets;  // the answer's order, families the board shows only
    bool out_of_shape = false; // not an object, or a list none of whose rows names a family
};

struct CotHistory {
    QHash<QString, std::vector<positioning::Point>> categories;  // only categories with points
    bool out_of_shape = false;  // not an object, no series object, or no date that reads
};

CotLatest read_cot_latest(const Json& answer);
CotHistory read_cot_history(const Json& answer);

// The drill of a catalogue link ("macro:{key}", "commodity:{code}", "index:{code}[.{exchange}]"),
// or none: an unknown namespace, an empty value, or a value that is not one token.
std::optional<QString> cot_link_command(const std::optional<QString>& link);

// Contract counts: "1,234"; signed: "+1,234", "+0", "-12"; "—" when missing.
QString fmt_contracts(const WireValue& value);
QString fmt_signed_contracts(const WireValue& value);

}  // namespace functions::fx
