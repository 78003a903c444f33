#pragma once
// Volatility-regime arithmetic over `Series` values (ascending (x, y), x in epoch seconds):
// where the newest print ranks inside an explicit window of its own history, the band edges
// and regime word, trailing and forward realised volatility, the implied-over-realised
// premium and the inversion state of an implied term structure.
//
// A rank means nothing without its window, so every rank is taken over the values the
// caller selected with `window_values`. The forward realised volatility stops `window`
// sessions short of the newest point rather than borrowing the trailing value.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "analytics/series.h"

namespace vol {

// Percentile cuts of the five regimes, and the default cuts of `quantiles`.
inline const std::vector<double> BAND_CUTS{10.0, 30.0, 70.0, 90.0};
inline const QStringList BAND_LABELS{QStringLiteral("calm"), QStringLiteral("subdued"),
                                     QStringLiteral("normal"), QStringLiteral("elevated"),
                                     QStringLiteral("stress")};

struct InversionStats {
    double x = 0.0;             // the last shared x
    double spread = 0.0;        // back − front at x
    bool inverted = false;      // spread < 0 at x
    int sessions = 0;           // shared x values
    int inverted_sessions = 0;
    double inverted_pct = 0.0;  // percent of the shared sessions
    std::optional<double> last_inversion;  // x of the newest inverted point
    int inversions_1y = 0;      // inverted points within `year` of the last x
};

// 100 × (count of values ≤ x) / count; missing for an empty list.
std::optional<double> percentile_rank(const std::vector<double>& values, double x);
// Nearest-rank quantiles, one per cut: every edge is a value that printed.
std::vector<double> quantiles(const std::vector<double>& values,
                              const std::vector<double>& cuts = BAND_CUTS);
// The regime word of a rank: the first label whose cut is above it, else the label after
// the last cut; "—" for a missing rank. At most four cuts are read.
QString band_label(std::optional<double> rank, const std::vector<double>& cuts = BAND_CUTS);
// The y values from the first point with x ≥ x_from on; every y when x_from is missing.
std::vector<double> window_values(const Series& series, std::optional<double> x_from);
// Realised volatility over `window` sessions in percentage points, stamped at the point
// each window ends at; only defined points.
Series trailing_vol(const Series& closes, int window);
// The realised volatility of the `window` sessions that followed each x, stamped at x.
Series forward_vol(const Series& closes, int window);
// implied − realized on the x values both hold.
Series premium(const Series& implied, const Series& realized);
// 1.0 where front > back, else 0.0, on the shared x values.
Series inversion_flags(const Series& front, const Series& back);
// Missing when the two series share no x. `year` is the length of a year in x units.
std::optional<InversionStats> inversion_stats(const Series& front, const Series& back, double year);

} // namespace vol
