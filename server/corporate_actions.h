#pragma once
// Splits and dividends of the stand-in's stocks, the one story that the raw and split-adjusted
// price series, the total-return series and the dividend history tell together.
//
// Splits are a fixed table. Dividends are generated per security: a cadence (annual,
// semiannual, quarterly or monthly) with ex-dates on the exchange's trading days, a first
// paying year, a yearly dividend set from the security's yearly yield times the average
// split-adjusted close of the year before (so the trailing yield stays near the yield the
// metrics report) and grown at the company's own rate, an occasional cut and an occasional
// special dividend, and the next dividend announced a few weeks ahead. Everything is drawn
// from the security id and the dates alone: a past dividend never changes from one day to
// the next, and any thread may call.
#include <QDate>
#include <QString>

#include <vector>

struct Security;

namespace corporate_actions {

struct Split {
    QDate ex_date;
    double ratio = 1.0;  // new shares per old share: 4 is four-for-one, 0.2 one-for-five
};

struct Dividend {
    QDate ex_date;
    double amount = 0.0;      // as paid, per share of the day, in `currency`
    double amount_adj = 0.0;  // adjusted for later splits, in the security's currency
    QString currency;         // the currency the dividend was declared in
    bool special = false;     // a one-off on top of the regular cadence
};

// The security's splits, oldest first.
std::vector<Split> splits(qint64 security_id);

// How many raw shares one split-adjusted share was on `date`: the product of the ratios of
// the splits after it. A raw price is the split-adjusted one times this, a raw volume the
// split-adjusted one divided by it.
double raw_factor(qint64 security_id, QDate date);

// Regular payments a year (1, 2, 4 or 12); 0 for a security that pays none.
int payments_per_year(const Security& security);

// The dividends with an ex-date up to `today` plus those announced within the next weeks,
// oldest first; empty for a non-payer, an index or a commodity.
std::vector<Dividend> dividends(const Security& security, QDate today);

}  // namespace corporate_actions
