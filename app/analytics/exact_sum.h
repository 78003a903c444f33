#pragma once
// Correctly rounded sums of doubles (Shewchuk's exact partials): a mean must not depend on the
// order or the magnitudes of its terms.
#include <vector>

class ExactSum {
public:
    void add(double x);
    // The correctly rounded total of everything added; 0 when nothing was.
    double value() const;

private:
    std::vector<double> partials_;  // non-overlapping, increasing in magnitude
};

double exact_sum(const std::vector<double>& values);
