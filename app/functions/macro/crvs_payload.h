#pragma once
// The answers the curve workbench reads: one spread or butterfly of GET /v1/curves/workbench
// and the same tenor across every other curve of GET /v1/curves/cross. Levels, changes and
// statistics are basis points, rates percent; every number goes through to_float, and a
// number that does not read or is not finite is missing (never 0). History rows without a
// readable date or value are left out.
#include <QList>
#include <QString>

#include <optional>

#include "analytics/curves.h"
#include "payloads/payload_reading.h"
#include "core/json.h"

namespace functions::macro {

// One leg of a structure: its tenor as requested and the curve leg the server read there.
struct StructureLeg {
    int tenor_months = 0;
    curves::CurveLeg leg;
};

// The window statistics of a structure's level.
struct StructureStats {
    std::optional<double> percentile;  // 0 to 100
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> mean;
    std::optional<double> extreme_value;
    QString extreme_date;  // empty when absent
    std::optional<qint64> n;  // observations; none when absent or negative
};

struct CurveStructurePayload {
    QString kind;
    std::optional<double> value;  // bp; none when a leg lies outside the stored range
    QString date;
    QList<StructureLeg> legs;  // in answer order; legs without a readable tenor left out
    std::optional<double> change_1d;
    std::optional<double> change_1w;
    std::optional<double> change_1m;
    std::optional<StructureStats> stats;  // none when the answer carries no stats object
    DatedValues history;

    bool butterfly() const { return kind == QLatin1String("butterfly"); }
    bool any_interpolated() const;
};

struct CurveCrossRow {
    QString country;
    std::optional<double> rate;  // percent at the cross tenor; none outside the stored range
    bool interpolated = false;
    std::optional<double> base_rate;
    std::optional<double> spread;  // bp, this curve minus the base on the newest shared day
    std::optional<double> change_1w;
    qint64 shared_days = 0;  // missing or unreadable: 0
    QString date;
    QString spread_date;
    DatedValues history;
};

struct CurveCrossPayload {
    QList<CurveCrossRow> countries;  // in answer order
};

CurveStructurePayload read_curve_structure(const Json& answer);
CurveCrossPayload read_curve_cross(const Json& answer);

// Whether an answer reads at all. The readers take a mistyped member as missing, so an answer
// whose members came with the wrong types reads as empty; these tell it from one that is
// empty by right (a structure with a leg outside the curve has no level). False for an answer
// that is no object, a level that is there and does not read, or a list with entries none
// of which reads.
bool curve_structure_readable(const CurveStructurePayload& payload, const Json& answer);
bool curve_cross_readable(const CurveCrossPayload& payload, const Json& answer);

}  // namespace functions::macro
