#pragma once
// What the currency-pair functions share: the pair grammar of their arguments, the tenor
// labels, and the forward answer (GET /v1/fx/forward) that FX and FRD read.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"

namespace functions::fx {

// The argument words as a pair (base, quote), upper-cased: one word of six letters
// ("EURNOK"), or two or more words whose first two are three letters each ("EUR NOK …",
// the rest ignored). Anything else, a lone code or digits and punctuation among the letters
// included, is none. The codes are not checked against any list.
std::optional<std::pair<QString, QString>> parse_pair(const QStringList& args);

// "1M" … "11M" below a year, then the whole years ("1Y" for 12 to 23 months); a missing
// tenor counts as 0.
QString tenor_label(std::optional<qint64> months);

// One tenor of a forward answer; every number missing when it does not read.
struct FxForwardPoint {
    std::optional<qint64> tenor_months;
    std::optional<double> forward;         // quote units per base unit
    std::optional<double> forward_points;  // in the forward's own units, as served
    std::optional<double> rate_base;       // decimal fraction (0.0425 is 4.25 %)
    std::optional<double> rate_quote;
};

struct FxForward {
    QString base;   // as served
    QString quote;  // as served
    std::optional<double> spot;
    QString spot_date;  // as served
    std::vector<FxForwardPoint> points;  // in the server's order
};

FxForward read_fx_forward(const Json& answer);
// False for an answer that is no object, whose codes are not text, or whose points are not
// a list of objects.
bool fx_forward_readable(const Json& answer);

// Four decimals with "," grouping, the way every figure of a pair is printed; "—" when missing.
QString fmt_rate4(std::optional<double> value);
// A decimal fraction as a percentage with two decimals ("4.25%"); "—" when missing.
QString fmt_fraction_pct(std::optional<double> value);

}  // namespace functions::fx
