/*
 * Builds the share count history of one stock and serves it as JSON. The route resolves the stock
 * and checks the period and limit, then payload turns the statement periods oldest first and walks
 * them once, joining each with the last close at or shortly before its end. That walk carries the
 * last known count forward, so its order matters. The summary copies the newest point and then
 * reads the model's quarters for the dilution rates. Missing counts and closes stay empty
 * optionals and do not turn into zeros.
 */
#include "server/routes/share_history_routes.h"

#include "server/company_reports.h"
#include "server/corporate_actions.h"
#include "server/fx_rates.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/stock_reads.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <vector>

namespace share_history {
namespace {

using stock_reads::rounded;
using stock_reads::whole;

// Gives a concept's value only when it is present and finite. An unknown key has a negative index,
// which must be caught before the cast to std::size_t makes it a huge one.
std::optional<double> line(const company_reports::Values& v, const char* key)
{
    const int i = company_reports::concept_index(QString::fromLatin1(key));
    if (i < 0) return std::nullopt;
    const auto& x = v[std::size_t(i)];
    return x && std::isfinite(*x) ? x : std::nullopt;
}

// A ratio exists only over a denominator above zero. The form !(*b > 0) also turns away NaN, which
// *b <= 0 would let through.
std::optional<double> over(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b || !(*b > 0)) return std::nullopt;
    return *a / *b;
}

// Puts the larger side of a split as the number: 4.0 reads "4:1" and 0.1 reads "1:10". The ratio
// has to be above zero, since the second form divides by it.
QString split_text(double ratio)
{
    if (ratio >= 1.0) return QStringLiteral("%1:1").arg(ratio, 0, 'g', 6);
    return QStringLiteral("1:%1").arg(1.0 / ratio, 0, 'g', 6);
}

}  // namespace

std::optional<Json> payload(const Security& s, const QString& period, int limit, QDate today)
{
    const std::optional<company_reports::Model> model = company_reports::Model::of(s, today);
    if (!model) return std::nullopt;
    // One count series is chosen for the whole answer, so the points and the dilution rates
    // compare like with like.
    const bool bs_grid = !model->files_no_balance_sheet_shares();
    const char* share_key = bs_grid ? "shares_outstanding_bs" : "shares_outstanding";
    std::vector<company_reports::Model::Period> periods = model->periods(period, limit);
    std::reverse(periods.begin(), periods.end());  // oldest first

    // Loading starts ten days early because close_on accepts a close up to seven days old; without
    // the lead, an oldest period ending on a day without trading would have no close.
    const QDate first_day = periods.empty() ? today : periods.front().end.addDays(-10);
    const std::vector<DailyBar> bars = price_series::daily_bars(s.id, first_day, today, today);
    // upper_bound lands on the first bar after the day and the one before it is taken, which needs
    // bars in ascending date order. For a period ending on the 31st, a bar of the 24th still
    // counts and one of the 23rd does not.
    auto close_on = [&](QDate day) -> std::optional<double> {
        const auto it = std::upper_bound(bars.begin(), bars.end(), day, [](QDate d, const DailyBar& b) { return d < b.date; });
        if (it == bars.begin()) return std::nullopt;
        const DailyBar& b = *std::prev(it);
        // A close more than a week before the period end is no close of that period.
        if (b.date.daysTo(day) > 7) return std::nullopt;
        return b.close;
    };

    Json points = Json::array();
    std::optional<double> previous;
    for (const company_reports::Model::Period& p : periods) {
        const std::optional<double> shares = line(p.values, share_key);
        const std::optional<double> close = close_on(p.end);
        const std::optional<double> rate = fx_rates::rate(s.currency, s.currency, p.end);
        std::optional<double> cap;
        if (shares && close) cap = *shares * *close * rate.value_or(1.0);
        std::optional<double> buyback;
        // An issuance of -500 is a buyback of 500, while +200 is cut to 0.
        if (const auto issuance = line(p.values, "stock_issuance_net")) buyback = std::max(0.0, -*issuance);
        std::optional<double> dividends;
        if (const auto paid = line(p.values, "dividends_paid")) dividends = std::abs(*paid);
        std::optional<double> total;
        // One known part is enough: no issuance line and dividends of 30 give a total of 30.
        if (buyback || dividends) total = buyback.value_or(0.0) + dividends.value_or(0.0);

        Json j = Json::object();
        j["period_end"] = p.end.toString(Qt::ISODate).toStdString();
        j["fiscal_year"] = p.fiscal_year;
        j["fiscal_period"] = p.fiscal_period.toStdString();
        j["shares"] = whole(shares);
        // The change runs from the last period that had a count, which need not be the one just
        // before. Counts of 1000, missing and 900 give the third point a change of -100 and a
        // change_pct of -0.1, a fraction and not a percentage.
        if (shares && previous) {
            j["change"] = whole(*shares - *previous);
            j["change_pct"] = rounded(over(*shares - *previous, previous), 6);
        } else {
            j["change"] = nullptr;
            j["change_pct"] = nullptr;
        }
        j["close"] = rounded(close, 4);
        j["market_cap"] = whole(cap, p.fiscal_year % 3 == 0);
        j["buyback_cash"] = whole(buyback);
        j["dividend_cash"] = whole(dividends);
        j["buyback_yield"] = rounded(close ? over(buyback, cap) : std::nullopt, 6);
        j["dividend_yield"] = rounded(close ? over(dividends, cap) : std::nullopt, 6);
        j["total_yield"] = rounded(close ? over(total, cap) : std::nullopt, 6);
        points.push_back(std::move(j));
        if (shares) previous = shares;
    }

    // The latest reading: the newest point, and the annualised change of the count to it.
    Json summary = Json::object();
    if (!points.empty()) {
        const Json& last = points.back();
        summary["shares"] = last["shares"];
        summary["period_end"] = last["period_end"];
        summary["buyback_yield"] = last["buyback_yield"];
        summary["dividend_yield"] = last["dividend_yield"];
        summary["total_yield"] = last["total_yield"];
        // Dilution is read from the model's quarters and not from the points, so the five-year
        // rate does not hang on the requested limit. Quarter indexes grow into the past, four to a
        // year.
        const int newest = model->quarter_index(periods.back().end);
        const std::optional<double> now = line(model->quarter(newest), share_key);
        for (const auto& [key, years] : {std::pair{"dilution_1y", 1}, std::pair{"dilution_3y", 3}, std::pair{"dilution_5y", 5}}) {
            const std::optional<double> then = line(model->quarter(newest + 4 * years), share_key);
            // A compound yearly rate: 1000 shares growing to 1331 over three years give
            // 1.331^(1/3) - 1 = 0.1. A shrinking count gives a negative rate.
            summary[key] = now && then && *then > 0 ? rounded(std::pow(*now / *then, 1.0 / years) - 1.0, 6) : Json(nullptr);
        }
    }

    Json notes = Json::array();
    if (!periods.empty()) {
        for (const corporate_actions::Split& split : corporate_actions::splits(s.id))
            if (split.ex_date > periods.front().end && split.ex_date <= today)
                notes.push_back(QStringLiteral("counts before the %1 split of %2 are restated in today's shares")
                                    .arg(split_text(split.ratio), split.ex_date.toString(Qt::ISODate))
                                    .toStdString());
    }
    if (!bs_grid) notes.push_back("no balance-sheet share count filed \u2014 the cover-page series stands in");
    if (model->files_no_stock_issuance()) notes.push_back("no stock issuance line filed \u2014 buybacks are blank, not zero");
    if (period == QLatin1String("quarterly") && model->semi_annual())
        notes.push_back("half-year filer \u2014 each period is an H1 or H2");

    Json out = Json::object();
    out["symbol"] = s.symbol.toStdString();
    out["currency"] = s.currency.toStdString();
    out["quote_currency"] = s.currency.toStdString();
    out["period_type"] = period.toStdString();
    out["grid"] = share_key;
    out["points"] = std::move(points);
    out["summary"] = std::move(summary);
    out["notes"] = std::move(notes);
    return out;
}

}  // namespace share_history

namespace {

HttpResponse share_history_route(const ServerContext::Call& call)
{
    const QString id = call.args.value(0);
    const Security* s = stock_reads::stock_of(id);
    if (!s) return stock_reads::no_stock(id);
    HttpResponse error;
    const std::optional<QString> period = stock_reads::choice(
        call.request, QStringLiteral("period"), {QStringLiteral("annual"), QStringLiteral("quarterly")},
        QStringLiteral("annual"), &error);
    if (!period) return error;
    const std::optional<QString> limit = stock_reads::choice(
        call.request, QStringLiteral("limit"),
        {QStringLiteral("8"), QStringLiteral("12"), QStringLiteral("20"), QStringLiteral("40")}, QStringLiteral("12"), &error);
    if (!limit) return error;
    const std::optional<Json> body =
        share_history::payload(*s, *period, limit->toInt(), server_clock::now().date());
    if (!body) return stock_reads::no_stock(id);
    return json_response(*body);
}

void register_share_history_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/share-history"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) { return share_history_route(c); });
}

const RouteRegistrar registrar("share-history", register_share_history_routes);

}  // namespace
