/*
 * Builds a daily history of valuation ratios for one stock and serves it as parallel arrays, one
 * of dates and one per requested key. For each price bar it finds the newest quarter already
 * published that day, takes that quarter's trailing twelve months and divides. Report dates and
 * trailing sums are cached per quarter, since many bars share one. A missing figure becomes NaN,
 * which the division helpers turn into an empty value and the JSON into null, so every series
 * keeps the same length as the dates.
 */
#include "server/routes/ratios_routes.h"

#include "server/corporate_actions.h"
#include "server/price_series.h"
#include "server/company_reports.h"
#include "server/route_registry.h"
#include "server/security_master.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace ratios {
namespace {

// The oldest quarter whose trailing twelve months the ratios use: the statements report forty
// quarters back, the four-quarter sums of the oldest reach three quarters beyond.
constexpr int OLDEST_QUARTER = 39;

double round_to(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(v * p) / p;
}

// A value as a JSON number, or every few entries as decimal text, the way the feed mixes
// them; null for none.
Json value_json(std::optional<double> v, int decimals, bool as_text)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    const double r = round_to(*v, decimals);
    // Text keeps its trailing zeros: 12.5 at four decimals is sent as "12.5000", while the number
    // form is 12.5.
    if (as_text) return Json(QString::number(r, 'f', decimals).toStdString());
    return Json(r);
}

// The negated test also rejects a NaN denominator, which a plain den <= 0 would let through.
std::optional<double> over(double num, double den)
{
    if (!(den > 0) || !std::isfinite(num)) return std::nullopt;
    return num / den;
}

// Stops a negative or missing numerator, such as an enterprise value pushed below zero by net
// cash, from giving a ratio.
std::optional<double> positive_over(double num, double den)
{
    if (!(num > 0)) return std::nullopt;
    return over(num, den);
}

}  // namespace

// Built once on first use. The request check accepts exactly these names, and history must have a
// branch for each or its series would be all null.
const QStringList& KEYS()
{
    static const QStringList keys = {QStringLiteral("pe_ttm"),    QStringLiteral("pb"),
                                     QStringLiteral("ps_ttm"),    QStringLiteral("ev_ebitda"),
                                     QStringLiteral("ev_ebit"),   QStringLiteral("dividend_yield")};
    return keys;
}

std::optional<Json> history(const Security& security, const QStringList& keys, QDate today)
{
    const std::optional<company_reports::Model> model = company_reports::Model::of(security, today);
    if (!model) return std::nullopt;
    // Looked up once per process. The at helper below indexes with them unchecked, so each name
    // must be one concept_index knows.
    static const int REVENUE = company_reports::concept_index(QStringLiteral("revenue"));
    static const int EBITDA = company_reports::concept_index(QStringLiteral("ebitda"));
    static const int EBIT = company_reports::concept_index(QStringLiteral("ebit"));
    static const int NET_INCOME = company_reports::concept_index(QStringLiteral("net_income"));
    static const int EQUITY = company_reports::concept_index(QStringLiteral("total_equity"));
    static const int NET_DEBT = company_reports::concept_index(QStringLiteral("net_debt_reported"));
    static const int SHARES = company_reports::concept_index(QStringLiteral("shares_outstanding"));

    // The day each quarter's figures came out, and its trailing twelve months, per quarter.
    std::map<int, QDate> out_on;
    // Quarters are numbered backwards: a larger i is an older quarter.
    auto report = [&](int i) {
        auto it = out_on.find(i);
        if (it == out_on.end()) it = out_on.emplace(i, company_reports::report_date(security, model->quarter_end(i))).first;
        return it->second;
    };
    // References handed out by ttm_of stay valid while later quarters are added, because inserting
    // into a std::map does not move its elements.
    std::map<int, company_reports::Values> ttms;
    auto ttm_of = [&](int i) -> const company_reports::Values& {
        auto it = ttms.find(i);
        if (it == ttms.end()) it = ttms.emplace(i, model->span(i, 4)).first;
        return it->second;
    };
    // NaN lets a missing figure pass through the sums below: without net debt, ev is NaN and both
    // of its ratios come out null.
    auto at = [](const company_reports::Values& v, int c) { return v[std::size_t(c)].value_or(std::nan("")); };

    // The series starts when the oldest reported quarter with a trailing year was out.
    const QDate from = report(OLDEST_QUARTER);
    const std::vector<DailyBar> bars = price_series::daily_bars(security.id, from, today, today);
    const std::vector<corporate_actions::Dividend> dividends = corporate_actions::dividends(security, today);

    Json dates = Json::array();
    std::vector<Json> series(std::size_t(keys.size()), Json::array());
    // The trailing year's dividends: ex-dates in (day - 365, day], kept by two cursors.
    std::size_t div_in = 0, div_out = 0;
    // A running sum, so bars and dividends must both be in ascending date order for the cursors to
    // work.
    double dividend_sum = 0;
    std::size_t n = 0;
    for (const DailyBar& bar : bars) {
        if (bar.date < from || bar.date > today) continue;
        // The newest quarter whose figures were out by the day: start at the quarter the day
        // falls in and step back until one was reported.
        const QDate quarter_end = QDate(bar.date.year(), (bar.date.month() - 1) / 3 * 3 + 1, 1).addMonths(3).addDays(-1);
        // A bar in May starts at the June quarter, whose figures cannot be out yet, and steps back
        // to one that was. Stopping at the oldest quarter is sound because bars before its report
        // date were skipped above.
        int i = model->quarter_index(quarter_end);
        while (i < OLDEST_QUARTER && report(i) > bar.date) ++i;
        const company_reports::Values& ttm = ttm_of(i);

        while (div_in < dividends.size() && dividends[div_in].ex_date <= bar.date) dividend_sum += dividends[div_in++].amount_adj;
        // On 2023-06-10 a dividend of 2022-06-10 leaves the sum and one of 2022-06-11 stays. The
        // div_out < div_in bound keeps it from subtracting a dividend that was not added.
        while (div_out < div_in && dividends[div_out].ex_date <= bar.date.addDays(-365))
            dividend_sum -= dividends[div_out++].amount_adj;

        const double market_cap = bar.close * at(ttm, SHARES);
        const double ev = market_cap + at(ttm, NET_DEBT);
        dates.push_back(bar.date.toString(Qt::ISODate).toStdString());
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const QString& key = keys[k];
            std::optional<double> v;
            int decimals = 4;
            if (key == QLatin1String("pe_ttm")) v = positive_over(market_cap, at(ttm, NET_INCOME));
            else if (key == QLatin1String("pb")) v = positive_over(market_cap, at(ttm, EQUITY));
            else if (key == QLatin1String("ps_ttm")) v = positive_over(market_cap, at(ttm, REVENUE));
            else if (key == QLatin1String("ev_ebitda")) v = positive_over(ev, at(ttm, EBITDA));
            else if (key == QLatin1String("ev_ebit")) v = positive_over(ev, at(ttm, EBIT));
            else if (key == QLatin1String("dividend_yield")) {
                // No dividends gives a yield of 0, not null. The clamp hides a tiny negative
                // remainder that repeated adding and subtracting can leave.
                v = over(std::max(dividend_sum, 0.0), bar.close);
                // The yield is a small fraction, so four decimals would cost it precision.
                decimals = 6;
            }
            // Depends only on the day's position, the key's position and the id, so the same
            // request repeats the same mix. For id 1 and the first key, day 11 gives 77 + 1 = 78,
            // a multiple of 13, and is sent as text.
            const bool as_text = (n * 7 + std::size_t(k) * 3 + std::size_t(security.id)) % 13 == 0;
            series[std::size_t(k)].push_back(value_json(v, decimals, as_text));
        }
        // Counts emitted days only; skipped bars do not shift the pattern.
        ++n;
    }

    Json out = Json::object();
    out["id"] = security.id;
    out["currency"] = security.currency.toStdString();
    out["reporting_currency"] = security.currency.toStdString();
    out["dates"] = std::move(dates);
    Json by_key = Json::object();
    // Keys appear in the order requested, as the JSON type keeps insertion order.
    for (qsizetype k = 0; k < keys.size(); ++k) by_key[keys[k].toStdString()] = std::move(series[std::size_t(k)]);
    out["series"] = std::move(by_key);
    return out;
}

}  // namespace ratios

namespace {

std::optional<qint64> parse_id(const QString& text)
{
    // At most twelve characters, which keeps the number within a qint64.
    if (text.isEmpty() || text.size() > 12) return std::nullopt;
    for (QChar c : text)
        if (!c.isDigit()) return std::nullopt;
    return text.toLongLong();
}

HttpResponse ratios_route(const ServerContext::Call& call)
{
    const std::optional<qint64> id = parse_id(call.args.value(0));
    // Malformed and unknown ids both end as a null pointer and share one 404.
    const Security* s = id ? find_security(*id) : nullptr;
    if (!s) return error_response(HttpStatus::NotFound, QStringLiteral("no such security"));

    const QString text = query_param(call.request, QStringLiteral("keys")).value_or(QString());
    QStringList keys;
    // Splitting an empty text yields one empty part, which is no known key, so leaving out keys is
    // answered with 422.
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString key = part.trimmed();
        if (!ratios::KEYS().contains(key))
            return error_response(HttpStatus::UnprocessableEntity,
                                  QStringLiteral("keys must name ratios among %1").arg(ratios::KEYS().join(QStringLiteral(", "))));
        // Repeats are dropped because the answer holds one series per key name.
        if (!keys.contains(key)) keys << key;
    }

    const std::optional<Json> body = ratios::history(*s, keys, QDateTime::currentDateTimeUtc().date());
    if (!body) return error_response(HttpStatus::NotFound, QStringLiteral("no fundamentals for this security"));
    return json_response(*body);
}

void register_ratios_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/ratios"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) { return ratios_route(c); });
}

// Static construction hands the route's registration function to the registry.
const RouteRegistrar registrar("ratios", register_ratios_routes);

}  // namespace
