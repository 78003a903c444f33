#pragma once
#include <utility>
#include <vector>

// A time series: (x, y) pairs ascending in x. x is epoch seconds (iso_to_epoch of a date:
// midnight UTC) or any other ordered key.
using SeriesPoint = std::pair<double, double>;
using Series = std::vector<SeriesPoint>;
