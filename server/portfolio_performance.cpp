/*
 * Replays a portfolio's trades day by day against daily closes and chains the daily returns into
 * an index that starts from 100, next to a benchmark series, risk figures and each security's
 * contribution. The trades decide which securities and which days take part. On each day the
 * trades are applied first, then the holdings are valued, then the day's cash flows are taken out
 * of the return. The chain runs from the first trade, while the statistics gather only days on or
 * after `from`. Holdings, values and index level carry over between days, so days must be visited
 * in ascending order.
 */
#include "server/portfolio_performance.h"

#include "server/fx_rates.h"
#include "server/price_series.h"
#include "server/security_master.h"

#include <nlohmann/json.hpp>

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace portfolio_performance {
namespace {

// Turns daily figures into yearly ones: the mean is multiplied by it, the deviation by its square
// root. A daily deviation of 0.01 becomes about 0.159.
constexpr double TRADING_DAYS = 252.0;

struct Trade {
    qint64 security_id = 0;
    QDate date;
    double quantity = 0;  // negative: a sale
    double price = 0;
    double fee = 0;
};

Json rounded(std::optional<double> v, int decimals)
{
    // Missing and non-finite values become null, since JSON has no way to write NaN or infinity.
    if (!v || !std::isfinite(*v)) return nullptr;
    const double p = std::pow(10.0, decimals);
    return Json(std::round(*v * p) / p);
}

// Units of `base` per unit of the security's currency on `date`, 1 for the same currency.
std::optional<double> fx_on(const Security& s, const QString& base, QDate date)
{
    if (s.currency == base) return 1.0;
    return fx_rates::rate(s.currency, base, date);
}

// A security's closes carried forward over the book's dates.
struct CloseTrack {
    // Must be in ascending date order, because the cursor only moves forward.
    std::vector<DailyBar> bars;
    size_t next = 0;
    std::optional<double> close;

    // The close on or before `date`; dates must be asked in ascending order.
    std::optional<double> at(QDate date)
    {
        while (next < bars.size() && bars[next].date <= date) close = bars[next++].close;
        // With closes of 10 on Monday and 12 on Wednesday, asking for Tuesday gives 10. Before the
        // first bar there is no value.
        return close;
    }
};

// Sample deviation with divisor n - 1, hence none below two values. For 0.01 and 0.03 the mean is
// 0.02, the squares add up to 0.0002, and the result is about 0.0141.
std::optional<double> stdev(const std::vector<double>& xs)
{
    if (xs.size() < 2) return std::nullopt;
    double mean = 0;
    for (double x : xs) mean += x;
    mean /= double(xs.size());
    double ss = 0;
    for (double x : xs) ss += (x - mean) * (x - mean);
    return std::sqrt(ss / double(xs.size() - 1));
}

}  // namespace

std::optional<Json> performance_json(const QSqlDatabase& db, qint64 account_id, qint64 portfolio_id, QDate today,
                                     std::optional<QDate> from, user_lists::Miss* miss)
{
    auto failed = [&](user_lists::Miss why) -> std::optional<Json> {
        if (miss) *miss = why;
        return std::nullopt;
    };
    QSqlQuery owner(db);
    owner.prepare(QStringLiteral("SELECT base_currency, benchmark_id FROM portfolios WHERE id = ? AND account_id = ?"));
    owner.addBindValue(portfolio_id);
    owner.addBindValue(account_id);
    if (!owner.exec()) return failed(user_lists::Miss::Failed);
    if (!owner.next()) return failed(user_lists::Miss::NotFound);
    const QString base = owner.value(0).toString();
    const Security* benchmark = owner.value(1).isNull() ? nullptr : find_security(owner.value(1).toLongLong());

    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT security_id, trade_date, quantity, price, fee FROM trades "
                             "WHERE portfolio_id = ? ORDER BY trade_date, id"));
    q.addBindValue(portfolio_id);
    if (!q.exec()) return failed(user_lists::Miss::Failed);
    std::vector<Trade> trades;
    while (q.next()) {
        Trade t;
        t.security_id = q.value(0).toLongLong();
        t.date = QDate::fromString(q.value(1).toString(), Qt::ISODate);
        t.quantity = q.value(2).toDouble();
        t.price = q.value(3).toDouble();
        t.fee = q.value(4).toDouble();
        // Unknown securities are dropped here, which is what lets the daily loop dereference
        // find_security without a check.
        if (t.date.isValid() && t.date <= today && std::isfinite(t.quantity) && std::isfinite(t.price) &&
            find_security(t.security_id))
            trades.push_back(t);
    }

    Json out = Json::object();
    Json dates = Json::array(), twr = Json::array(), bench_twr = Json::array();
    Json stats = Json::object();
    Json contribution = Json::array();

    // The book's dates: every trading day of any of its securities from the first trade on.
    std::map<qint64, CloseTrack> tracks;
    std::set<QDate> days;
    // The query sorts by date, so the front trade is the earliest. Without trades the date is
    // invalid, no days are collected, and the series come out empty with null statistics.
    const QDate inception = trades.empty() ? QDate() : trades.front().date;
    for (const Trade& t : trades) {
        if (tracks.count(t.security_id)) continue;
        CloseTrack& track = tracks[t.security_id];
        // Starting ten days early can supply a close to carry into the first day. Those earlier
        // bars do not become days of the book.
        track.bars = price_series::daily_bars(t.security_id, inception.addDays(-10), today, today);
        for (const DailyBar& b : track.bars)
            if (b.date >= inception) days.insert(b.date);
    }
    CloseTrack bench_track;
    if (benchmark && inception.isValid())
        bench_track.bars = price_series::daily_bars(benchmark->id, inception.addDays(-10), today, today);

    std::map<qint64, double> held;       // quantity per security
    std::map<qint64, double> last_value; // value per security at the previous date
    double previous_total = 0;
    double level = 100.0;
    std::optional<double> previous_bench;
    std::optional<double> window_base;  // the index level the window starts from
    std::vector<double> window_returns, window_bench_returns, window_pairs_p;
    std::map<qint64, double> window_contrib;
    double window_sum = 0;
    std::optional<double> window_last;
    double peak = 0, max_dd = 0;
    size_t trade_at = 0;
    for (const QDate& day : days) {
        // The day's trades: cash flows by security, valued at the fill in the base currency.
        std::map<qint64, double> flow;
        // Taking trades up to and including the day means one dated on a weekend is applied on the
        // book's next day.
        while (trade_at < trades.size() && trades[trade_at].date <= day) {
            const Trade& t = trades[trade_at++];
            const Security& s = *find_security(t.security_id);
            const double fx = fx_on(s, base, t.date).value_or(1.0);
            // The fee counts as money put in but never becomes value, so it lowers the return.
            // Buying 10 at 100 with a fee of 5 is a flow of 1005 against a value of 1000 at an
            // unchanged price; selling 10 at 110 with the same fee is -1095.
            flow[t.security_id] += t.quantity * t.price * fx + t.fee;
            held[t.security_id] += t.quantity;
        }
        double total = 0, total_flow = 0;
        std::map<qint64, double> values;
        for (auto& [id, track] : tracks) {
            const std::optional<double> close = track.at(day);
            const Security& s = *find_security(id);
            const double qty = held[id];
            double value = 0;
            // Quantities within 1e-9 of zero are rounding residue from a closed position and count
            // as nothing held.
            if (close && std::abs(qty) > 1e-9) value = qty * *close * fx_on(s, base, day).value_or(1.0);
            values[id] = value;
            total += value;
            total_flow += flow[id];
        }
        // The day's return with the day's flows taken out; a book that starts the day empty
        // earns on what was put in.
        const double denominator = previous_total > 0 ? previous_total : total_flow;
        double r = 0;
        std::map<qint64, double> contrib_today;
        if (denominator > 0) {
            // On a first day with flow 1005 and closing value 1000, the return is (1000 - 1005 -
            // 0) / 1005, about -0.5%. If the value is 1020 the next day without trades, it is 20 /
            // 1000 = 2%. The per-security terms share this denominator, so they add up to the same
            // return.
            r = (total - total_flow - previous_total) / denominator;
            for (const auto& [id, value] : values)
                contrib_today[id] = (value - flow[id] - last_value[id]) / denominator;
        }
        if (!std::isfinite(r)) r = 0;
        const bool in_window = !from || day >= *from;
        // Taken before the day's return is applied, so the first day of the window counts towards
        // the window's result.
        if (in_window && !window_base) {
            window_base = level;
            peak = level;
        }
        level *= 1.0 + r;

        std::optional<double> bench_level;
        if (benchmark) {
            const std::optional<double> close = bench_track.at(day);
            const std::optional<double> fx = fx_on(*benchmark, base, day);
            if (close && fx) bench_level = *close * *fx;
        }
        if (in_window) {
            window_returns.push_back(r);
            window_sum += r;
            for (const auto& [id, c] : contrib_today)
                if (std::isfinite(c)) window_contrib[id] += c;
            // Both vectors grow together or not at all, which keeps their indexes paired for beta.
            if (bench_level && previous_bench && *previous_bench > 0) {
                window_bench_returns.push_back(*bench_level / *previous_bench - 1.0);
                window_pairs_p.push_back(r);
            }
            // The peak starts at the window's base, so a fall on the first day already counts. A
            // level of 90 after a peak of 120 gives -0.25; the result is never above zero.
            peak = std::max(peak, level);
            if (peak > 0) max_dd = std::min(max_dd, level / peak - 1.0);
            window_last = level;
        }
        // Updated outside the window too, so the window's first day has an earlier benchmark level
        // to compare with.
        if (bench_level) previous_bench = bench_level;

        dates.push_back(day.toString(Qt::ISODate).toStdString());
        twr.push_back(rounded(level, 6));
        bench_twr.push_back(rounded(bench_level, 6));
        previous_total = total;
        last_value = values;
    }

    std::optional<double> twr_pct, vol, beta, sharpe;
    if (window_base && window_last && *window_base > 0) twr_pct = *window_last / *window_base - 1.0;
    if (const auto sd = stdev(window_returns)) {
        vol = *sd * std::sqrt(TRADING_DAYS);
        double mean = 0;
        for (double r : window_returns) mean += r;
        mean /= double(window_returns.size());
        // No risk-free rate is subtracted. Zero volatility leaves the ratio unset and avoids a
        // division by zero.
        if (*vol > 0) sharpe = mean * TRADING_DAYS / *vol;
    }
    if (window_bench_returns.size() >= 2) {
        const size_t n = window_bench_returns.size();
        double mp = 0, mb = 0;
        for (size_t i = 0; i < n; ++i) {
            mp += window_pairs_p[i];
            mb += window_bench_returns[i];
        }
        mp /= double(n);
        mb /= double(n);
        double cov = 0, var = 0;
        for (size_t i = 0; i < n; ++i) {
            cov += (window_pairs_p[i] - mp) * (window_bench_returns[i] - mb);
            var += (window_bench_returns[i] - mb) * (window_bench_returns[i] - mb);
        }
        // Covariance and variance would have the same divisor, so the plain sums are enough. A
        // benchmark that never varies gives no beta.
        if (var > 0) beta = cov / var;
    }
    stats["twr_pct"] = rounded(twr_pct, 6);
    stats["vol"] = rounded(vol, 6);
    stats["beta"] = rounded(beta, 4);
    stats["sharpe"] = rounded(sharpe, 4);
    stats["max_drawdown"] = rounded(window_base ? std::optional<double>(max_dd) : std::nullopt, 6);

    // The daily contributions add up to the sum of the daily returns; scaled onto the chained
    // return so that the positions' contributions add up to the window's return.
    const double scale = twr_pct && std::abs(window_sum) > 1e-12 ? *twr_pct / window_sum : 1.0;
    // Two days of 10% sum to 0.20 but chain to 0.21, so the scale is 1.05, and contributions of
    // 0.12 and 0.08 become 0.126 and 0.084. When the daily sum is almost zero the scale stays 1,
    // as dividing by it would blow the figures up.
    for (const auto& [id, c] : window_contrib) {
        Json row = Json::object();
        row["id"] = id;
        row["contribution"] = rounded(c * scale, 6);
        contribution.push_back(std::move(row));
    }

    out["dates"] = std::move(dates);
    out["twr"] = std::move(twr);
    out["benchmark_twr"] = benchmark ? std::move(bench_twr) : Json(nullptr);
    if (benchmark) {
        Json b = Json::object();
        b["id"] = benchmark->id;
        b["ticker"] = benchmark->ticker.toStdString();
        out["benchmark"] = std::move(b);
    } else {
        out["benchmark"] = nullptr;
    }
    out["from"] = from ? Json(from->toString(Qt::ISODate).toStdString()) : Json(nullptr);
    out["stats"] = std::move(stats);
    out["contribution"] = std::move(contribution);
    return out;
}

}  // namespace portfolio_performance
