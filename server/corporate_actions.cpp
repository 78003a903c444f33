#include "server/corporate_actions.h"

#include "server/exchange_calendar.h"
#include "server/market_data.h"
#include "server/price_series.h"
#include "server/security_master.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corporate_actions {
namespace {

struct SplitRow {
    qint64 id;
    QDate date;
    double ratio;
};

const std::vector<SplitRow>& split_table()
{
    static const std::vector<SplitRow> table = {
        {2001, QDate(2020, 8, 31), 4.0},   // AAPL
        {2006, QDate(2024, 6, 10), 10.0},  // NVDA
        {2007, QDate(2022, 8, 25), 3.0},   // TSLA
        {1016, QDate(2012, 5, 14), 2.0},   // AKER
    };
    return table;
}

// How much of the year-before price move a dividend follows (a power of the ratio).
constexpr double PRICE_WEIGHT = 0.25;

// Stocks that declare their dividend in dollars although they trade in another currency.
bool declares_in_usd(qint64 id) { return id == 1001 || id == 1008 || id == 1017; }

// Stocks whose cadence differs from their exchange's custom.
int cadence_override(qint64 id)
{
    switch (id) {
    case 1001:  // EQNR
    case 1008:  // AKRBP
    case 1017:  // FRO
    case 3001:  // SHEL
    case 3002:  // BP
    case 3003:  // HSBA
    case 3008:  // GSK
    case 3012:  // BATS
        return 4;
    default:
        return 0;
    }
}

// Units of a currency per dollar, as the metrics convert.
double fx_per_usd(const QString& c)
{
    if (c == QLatin1String("NOK") || c == QLatin1String("SEK")) return 10.5;
    if (c == QLatin1String("DKK")) return 6.9;
    if (c == QLatin1String("GBP")) return 0.79;
    if (c == QLatin1String("EUR")) return 0.92;
    return 1.0;
}

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One uniform number in [0, 1) per (security, salt).
double draw(qint64 id, std::uint64_t salt)
{
    return static_cast<double>(mix(mix(static_cast<std::uint64_t>(id) ^ 0x44495644ull) ^ salt) >> 11) * 0x1.0p-53;
}

double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

// The ex-dates of one year's regular payments, before they are moved onto trading days.
std::vector<QDate> regular_dates(const Security& s, int year, int per_year)
{
    std::vector<QDate> out;
    const int day = 4 + static_cast<int>(draw(s.id, 31) * 20.0);
    if (per_year == 12) {
        for (int m = 1; m <= 12; ++m) out.push_back(QDate(year, m, std::min(day, 25)));
        return out;
    }
    const int step = 12 / per_year;
    // Annual and semiannual payers go ex after the spring meeting; quarterly ones start
    // in the first quarter.
    const int first = per_year >= 4 ? 1 + static_cast<int>(draw(s.id, 32) * 3.0)
                                    : 3 + static_cast<int>(draw(s.id, 32) * 3.0);
    for (int k = 0; k < per_year; ++k) out.push_back(QDate(year, first + k * step, day));
    return out;
}

// The mean split-adjusted close of the year before `year`; none without bars in it.
std::optional<double> mean_close_of_year_before(const std::vector<DailyBar>& bars, int year)
{
    const QDate from(year - 1, 1, 1);
    const QDate day(year, 1, 1);
    double sum = 0.0;
    int n = 0;
    for (const DailyBar& b : bars) {
        if (b.date < from) continue;
        if (b.date >= day) break;
        sum += b.close;
        ++n;
    }
    if (n == 0) return std::nullopt;
    return sum / n;
}

}  // namespace

std::vector<Split> splits(qint64 security_id)
{
    std::vector<Split> out;
    for (const SplitRow& r : split_table())
        if (r.id == security_id) out.push_back({r.date, r.ratio});
    std::sort(out.begin(), out.end(), [](const Split& a, const Split& b) { return a.ex_date < b.ex_date; });
    return out;
}

double raw_factor(qint64 security_id, QDate date)
{
    double f = 1.0;
    for (const SplitRow& r : split_table())
        if (r.id == security_id && date < r.date) f *= r.ratio;
    return f;
}

int payments_per_year(const Security& s)
{
    if (s.asset_class != AssetClass::Stock || !(dividend_yield(s) > 0.0)) return 0;
    if (const int fixed = cadence_override(s.id)) return fixed;
    if (s.exchange == QLatin1String("US")) return draw(s.id, 1) < 0.06 ? 12 : 4;
    if (s.exchange == QLatin1String("LSE")) return 2;
    if (s.exchange == QLatin1String("XETRA")) return 1;
    const double u = draw(s.id, 1);
    if (u < 0.35) return 1;
    if (u < 0.60) return 2;
    return 4;
}

std::vector<Dividend> dividends(const Security& s, QDate today)
{
    std::vector<Dividend> out;
    const int per_year = payments_per_year(s);
    if (per_year == 0 || !today.isValid()) return out;
    const double yield = dividend_yield(s);

    // The first paying year: some time after the listing (or the start of the stored history).
    const QDate start = std::max(s.listed.isValid() ? s.listed : market_data::epoch(), market_data::epoch());
    const int first_year = std::min(start.year() + 1 + static_cast<int>(draw(s.id, 2) * 12.0), today.year() - 1);
    // Yearly dividend growth beyond the price's own, 0 to 9 %.
    const double growth = 0.09 * draw(s.id, 3);
    // One cut year for some (halved, then rebuilt over two years), one special dividend for others.
    const int cut_year = draw(s.id, 4) < 0.3 ? 2009 + static_cast<int>(draw(s.id, 5) * 12.0) : 0;
    const int special_year = draw(s.id, 6) < 0.15 ? first_year + static_cast<int>(draw(s.id, 7) * (today.year() - first_year)) : 0;
    // Announced dividends show this far ahead.
    const QDate horizon = today.addDays(30);

    const std::vector<DailyBar> bars = price_series::daily_bars(s.id, market_data::epoch(), today, today);
    const bool usd = declares_in_usd(s.id);
    const QString declared = usd ? QStringLiteral("USD") : s.currency;

    for (int year = first_year; year <= horizon.year(); ++year) {
        const std::vector<QDate> planned = regular_dates(s, year, per_year);
        // The year's dividend is set from the long-run price level, nudged by the average close
        // of the year before (a board moves its dividend with the business, not with every
        // swing of the price), so it is fixed once that year has ended.
        const std::optional<double> mean = mean_close_of_year_before(bars, year);
        if (!mean || !(*mean > 0.0) || !(s.level > 0.0)) continue;
        const double base = s.level * std::pow(*mean / s.level, PRICE_WEIGHT);
        double factor = std::pow(1.0 + growth, year - today.year());
        if (cut_year && year == cut_year) factor *= 0.5;
        if (cut_year && year == cut_year + 1) factor *= 0.75;
        factor *= 1.0 + 0.06 * (draw(s.id, 100 + static_cast<std::uint64_t>(year)) - 0.5);
        const double annual = yield * base * factor;

        for (std::size_t k = 0; k < planned.size(); ++k) {
            const QDate ex = exchange_calendar::trading_day_on_or_after(s.calendar, planned[k]);
            if (!ex.isValid() || ex > horizon || ex < start) continue;
            // Semiannual payers pay a smaller interim and a larger final.
            double share = 1.0 / double(per_year);
            if (per_year == 2) share = k == 0 ? 0.6 : 0.4;
            const double adj = round_to(annual * share, 4);
            if (!(adj > 0.0)) continue;
            Dividend d;
            d.ex_date = ex;
            d.amount_adj = adj;
            d.currency = declared;
            const double paid_local = adj * raw_factor(s.id, ex);
            d.amount = round_to(usd ? paid_local / fx_per_usd(s.currency) : paid_local, 4);
            out.push_back(d);
        }
        if (year == special_year) {
            const QDate ex = exchange_calendar::trading_day_on_or_after(s.calendar, QDate(year, 10, 20));
            if (ex.isValid() && ex <= today && ex >= start) {
                Dividend d;
                d.ex_date = ex;
                d.amount_adj = round_to(annual * 0.5, 4);
                d.currency = declared;
                const double paid_local = d.amount_adj * raw_factor(s.id, ex);
                d.amount = round_to(usd ? paid_local / fx_per_usd(s.currency) : paid_local, 4);
                d.special = true;
                out.push_back(d);
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const Dividend& a, const Dividend& b) { return a.ex_date < b.ex_date; });
    return out;
}

}  // namespace corporate_actions
