#pragma once
// The reported quarterly figures of a stand-in stock, built back from its metrics snapshot so
// that the statement lines, the daily valuation ratios and the snapshot tell one story: the
// four newest quarters add up to the snapshot's trailing-twelve-month figures, older quarters
// follow the company's growth back in time with a season and a little noise of their own, and
// the balance sheet grows with the company. Quarter ends are the reported ones of
// metrics::period_ends, and a quarter counts as known REPORT_LAG_DAYS after its end.
//
// Everything is drawn from the security id and the dates alone: the same in every run and on
// every thread.
#include <QDate>

#include <optional>
#include <vector>

struct Security;

namespace reported_figures {

// Days between a quarter's end and the day its figures are out.
inline constexpr int REPORT_LAG_DAYS = 45;
// Quarters the statement history reports, newest first (ten years); the figures themselves
// reach back to the start of the stored price history.
inline constexpr int QUARTERS = 40;
// Beyond this many years back, the company's past follows a slower, steady growth.
inline constexpr double TREND_YEARS = 10.0;
inline constexpr double LONG_RUN_GROWTH = 0.03;

// One quarter: its flows over the quarter alone, its balance sheet at the quarter's end.
// Money in the reporting currency; shares as split-adjusted counts.
struct Quarter {
    QDate end;
    double revenue = 0;
    double gross_profit = 0;
    double ebitda = 0;
    double ebit = 0;
    double net_income = 0;
    double cfo = 0;
    double capex = 0;
    double total_equity = 0;
    double net_debt = 0;
    double shares = 0;
};

// Flows summed over consecutive quarters, with the balance sheet of the newest of them.
struct Span {
    QDate end;
    double revenue = 0;
    double gross_profit = 0;
    double ebitda = 0;
    double ebit = 0;
    double net_income = 0;
    double cfo = 0;
    double capex = 0;
    double total_equity = 0;
    double net_debt = 0;
    double shares = 0;
};

class History {
public:
    // None for a security without fundamentals (an index, a commodity, an unknown id).
    static std::optional<History> of(const Security& security, QDate today);

    // The quarters, newest first, back to the year before the stored price history starts (at
    // least QUARTERS + 3 of them, so that every reported quarter has a trailing twelve months).
    const std::vector<Quarter>& quarters() const { return quarters_; }
    // Quarters first .. first + count - 1 summed (first the newest); the balance sheet of
    // quarter `first`.
    Span span(int first, int count) const;
    // The trailing twelve months ending at quarter i.
    Span ttm(int i) const { return span(i, 4); }
    // The index of the newest quarter with a trailing twelve months whose figures were out by
    // `day`; none before the oldest such quarter was reported.
    std::optional<int> known_on(QDate day) const;

private:
    std::vector<Quarter> quarters_;
};

}  // namespace reported_figures
