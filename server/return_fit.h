#pragma once
// Returns and regressions on the stand-in's stored closes, shared by the statistics routes
// and the stored figures that name the same method: a beta labelled "OLS 5y weekly vs the
// market's index" is the fit BETA draws over the same closes.
#include <QDate>
#include <QString>

#include <map>
#include <optional>
#include <vector>

struct Security;

namespace return_fit {

// Closes by day from `from` to `to`; weekly keeps each week's last close, dated on its day.
std::map<QDate, double> closes_of(qint64 id, QDate from, QDate to, bool weekly);

struct Returns {
    std::vector<QDate> dates;  // the later day of each return
    std::vector<double> a, b;
};

// Log returns of both legs over the days they share: the days are intersected first.
Returns shared_returns(const std::map<QDate, double>& a, const std::map<QDate, double>& b);

struct Fit {
    double beta = 0, alpha = 0, r2 = 0, stderr_ = 0, correlation = 0;
    int obs = 0;
};

// Least squares of y on x over [from, to); none below three points or without spread in x.
std::optional<Fit> ols(const std::vector<double>& x, const std::vector<double>& y, std::size_t from, std::size_t to);

// Fewest shared returns behind a coefficient.
int min_obs(bool weekly);

// The index each market's betas are measured against.
struct MarketBenchmark {
    const char* market;
    const char* code;
    qint64 id;  // 0: the index is not stored
};
const std::vector<MarketBenchmark>& benchmarks();
// The market of a security: its exchange, or for an index the market whose calendar it follows.
QString market_of(const Security& s);
const MarketBenchmark* benchmark_of_market(const QString& market);

// The stored beta of a stock at `today`: the least-squares slope of its weekly log returns on
// its market's benchmark over the five years to `today`, clamped to [0, 3]. None without a
// stored benchmark or with fewer weeks than a fit needs.
std::optional<double> stored_beta(const Security& s, QDate today);

}  // namespace return_fit
