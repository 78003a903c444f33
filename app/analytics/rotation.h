#pragma once
// Relative-rotation trail of one security against a benchmark: weekly relative strength,
// normalised twice by simple moving averages into a ratio and a momentum coordinate, both
// centred on 100 (both above 100 leads, and so on round the quadrants).
#include <QString>

#include <vector>

namespace rotation {

// (label, close); the label is an ISO date text of which only the first 10 characters are
// read. Series are ascending by label.
struct Point {
    QString label;
    double close = 0.0;
};

inline constexpr int SMOOTH_WEEKS = 10;
inline constexpr int TAIL_WEEKS = 10;

struct TrailPoint {
    QString label;
    double rs_ratio = 0.0;
    double rs_momentum = 0.0;
};

// The last close of each ISO week, labelled by that week's last seen day; labels that do
// not read as a date are skipped.
std::vector<Point> weekly_closes(const std::vector<Point>& points);

// The last `tail` trail points, oldest first. The first point needs 2 × smooth − 1 shared
// weeks; fewer give an empty list.
std::vector<TrailPoint> rrg_series(const std::vector<Point>& symbol_points,
                                   const std::vector<Point>& bench_points,
                                   int smooth = SMOOTH_WEEKS, int tail = TAIL_WEEKS);

} // namespace rotation
