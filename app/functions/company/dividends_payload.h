#pragma once
// The dividend and split history of a security, GET /v1/securities/{id}/dividends, as the
// dividend history, projection and discount panels read it. Every number goes through the
// member readers, so decimal text reads as a number and null, absent, unreadable or
// non-finite values are missing; a missing or null list is empty. No order is relied on.
#include <QString>

#include <optional>
#include <vector>

#include "analytics/dividends.h"
#include "core/json.h"

namespace functions::company {

struct DividendEvent {
    QString ex_date;                   // as served; empty when absent
    std::optional<double> amount;      // as paid, in `currency`
    std::optional<double> amount_adj;  // adjusted for later splits, in the payload's currency
    QString currency;                  // of `amount`; empty when absent
};

struct SplitEvent {
    QString ex_date;
    std::optional<double> ratio;  // new shares per old share
};

struct DividendsPayload {
    std::vector<DividendEvent> dividends;
    std::vector<SplitEvent> splits;
    QString currency;  // of every amount_adj; empty when absent

    // The rows the dividend analytics read (ex-date and adjusted amount).
    std::vector<dividends::DividendRow> rows() const;
    // Every dividend's ex-date text, in payload order.
    std::vector<QString> ex_dates() const;
    // How many dividends carry a readable adjusted amount.
    int paid_count() const;
};

DividendsPayload read_dividends(const Json& answer);

// The first dividend growth rate of 3, then 5, then 1 complete years that exists, as a
// fraction, with the number of years it spans; none when no span has one.
struct CagrPick {
    double rate = 0.0;
    int years = 0;
};
std::optional<CagrPick> fallback_cagr(const std::vector<dividends::YearlyTotal>& totals, const QDate& today);

}  // namespace functions::company
