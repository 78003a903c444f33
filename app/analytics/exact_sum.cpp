/*
 * Keeps the rounding error of each addition as a separate partial, so that value() can round the
 * finite total once at the end.
 */
#include "analytics/exact_sum.h"

#include <cmath>
#include <utility>

void ExactSum::add(double x)
{
    size_t i = 0;
    for (double y : partials_) {
        // The error term below is exact only when x has the larger magnitude.
        if (std::abs(x) < std::abs(y))
            std::swap(x, y);
        const double hi = x + y;
        const double lo = y - (hi - x);
        // Overwriting in place works because i never passes the element being read.
        if (lo != 0.0)
            partials_[i++] = lo;
        x = hi;
    }
    partials_.resize(i);
    partials_.push_back(x);
}

double ExactSum::value() const
{
    if (partials_.empty())
        return 0.0;
    size_t n = partials_.size();
    double hi = partials_[--n];
    double lo = 0.0;
    while (n > 0) {
        const double x = hi;
        const double y = partials_[--n];
        hi = x + y;
        const double yr = hi - x;
        lo = y - yr;
        if (lo != 0.0)
            break;
    }
    // Round half-even correction across the remaining partials.
    if (n > 0 && ((lo < 0.0 && partials_[n - 1] < 0.0) || (lo > 0.0 && partials_[n - 1] > 0.0))) {
        // Doubling lo tests for an exact tie; hi moves only if the next partial leans the same
        // way.
        const double y = lo * 2.0;
        const double x = hi + y;
        if (y == x - hi)
            hi = x;
    }
    return hi;
}

double exact_sum(const std::vector<double>& values)
{
    ExactSum sum;
    for (double v : values) sum.add(v);
    return sum.value();
}
