/*
 * Turns a stock's reported quarters into statement periods and serves them as JSON. The route
 * settles the id first, then the period, concept and limit, and only then calls history. There the
 * work has two stages: columns are gathered, each a period end with the Span of figures behind it,
 * and then each column is written out through lines_of and amount_json. Annual, quarterly and ttm
 * differ mainly in the gathering. The accepted concept keys are more than the lines reported, so a
 * valid concept can yield periods whose values are empty.
 */
#include "server/routes/statements_routes.h"

#include "server/reported_figures.h"
#include "server/route_registry.h"
#include "server/routes/metrics_routes.h"
#include "server/security_master.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace statements {
namespace {

// Built on first use and shared by reference afterwards. The list decides only which keys a
// request may name; lines_of decides which have figures.
const QStringList& CONCEPTS()
{
    static const QStringList keys = {
        // income statement
        "revenue", "cost_of_revenue", "gross_profit", "rnd_expense", "sga_expense", "operating_expenses",
        "operating_income", "ebit", "ebitda", "dep_amort", "interest_expense", "interest_income", "pretax_income",
        "tax_expense", "net_income", "net_income_common", "minority_interest_pl", "nonrecurring_items",
        // balance sheet
        "total_assets", "current_assets", "cash_equivalents", "short_term_investments", "receivables", "inventory",
        "ppe_net", "goodwill", "intangibles", "lt_investments", "current_liabilities", "accounts_payable",
        "short_term_debt", "long_term_debt", "capital_leases", "deferred_revenue", "total_liabilities",
        "total_equity", "minority_interest_bs", "retained_earnings", "net_debt_reported", "invested_capital_reported",
        // cash flow
        "cfo", "capex", "cfi", "cff", "dividends_paid", "net_borrowings", "stock_issuance_net", "depreciation_cf",
        "change_in_nwc", "fcf_reported",
        // supplemental
        "shares_outstanding", "shares_outstanding_bs", "eps_actual"};
    return keys;
}

// A statement amount: a whole number, or (every few lines) its decimal text.
Json amount_json(double v, int decimals, bool as_text)
{
    // JSON has no NaN or infinity, so these become null before llround could be handed one.
    if (!std::isfinite(v)) return nullptr;
    // Rounding comes before the choice of form, so text and number show the same figure: 1.23456
    // at four decimals is 12346 / 10000 = 1.2346.
    const double p = std::pow(10.0, decimals);
    const double r = std::round(v * p) / p;
    if (as_text) return Json(QString::number(r, 'f', decimals).toStdString());
    if (decimals == 0) return Json(static_cast<long long>(std::llround(r)));
    return Json(r);
}

// The lines the stand-in reports of one period, in statement order.
std::vector<std::pair<const char*, std::pair<double, int>>> lines_of(const reported_figures::Span& s)
{
    // Each line carries its value and its number of decimals. Some are derived so that the lines
    // agree with each other: revenue 100 and gross profit 40 give a cost of 60. Capex is
    // subtracted from cfo, so the Span has to hold it as a positive outflow.
    return {
        {"revenue", {s.revenue, 0}},
        {"cost_of_revenue", {s.revenue - s.gross_profit, 0}},
        {"gross_profit", {s.gross_profit, 0}},
        {"operating_income", {s.ebit, 0}},
        {"ebit", {s.ebit, 0}},
        {"ebitda", {s.ebitda, 0}},
        {"dep_amort", {s.ebitda - s.ebit, 0}},
        {"net_income", {s.net_income, 0}},
        {"net_income_common", {s.net_income, 0}},
        {"total_equity", {s.total_equity, 0}},
        {"net_debt_reported", {s.net_debt, 0}},
        {"cfo", {s.cfo, 0}},
        {"capex", {s.capex, 0}},
        {"fcf_reported", {s.cfo - s.capex, 0}},
        {"shares_outstanding", {s.shares, 0}},
        {"eps_actual", {s.net_income / s.shares, 4}},
    };
}

}  // namespace

bool is_concept(const QString& key) { return CONCEPTS().contains(key); }

std::optional<Json> history(const Security& security, const QString& period, const QString& concept_key, int limit,
                            QDate today)
{
    const std::optional<reported_figures::History> figures = reported_figures::History::of(security, today);
    if (!figures) return std::nullopt;
    const auto& quarters = figures->quarters();
    auto index_of = [&](QDate end) -> int {
        for (std::size_t i = 0; i < quarters.size(); ++i)
            if (quarters[i].end == end) return int(i);
        return -1;
    };

    struct Column {
        QDate end;
        QString fiscal_period;
        reported_figures::Span span;
        // The number of quarters listed as making up the period; it stays 0 except for ttm.
        int components = 0;
    };
    std::vector<Column> columns;
    const int held = reported_figures::QUARTERS;
    if (period == QLatin1String("annual")) {
        // Four quarters make a year, so the years asked for stop at a fourth of the quarters held.
        for (const QDate& end : metrics::period_ends(period, today, std::min(limit, held / 4))) {
            const int i = index_of(end);
            // A year needs its end and the three quarters before it. With 20 quarters, index 16
            // uses 16 to 19 and is kept, while 17 is dropped, so fewer than limit periods can come
            // back.
            if (i < 0 || i + 4 > int(quarters.size())) continue;
            columns.push_back({end, QStringLiteral("FY"), figures->span(i, 4), 0});
        }
    } else {
        const bool ttm = period == QLatin1String("ttm");
        for (int i = 0; i < std::min(limit, held); ++i) {
            const QDate end = quarters[std::size_t(i)].end;
            // Integer division maps the end month to its calendar quarter: March is (3 + 2) / 3 =
            // 1 and December is 14 / 3 = 4.
            const QString fp = ttm ? QStringLiteral("TTM") : QStringLiteral("Q%1").arg((end.month() + 2) / 3);
            columns.push_back({end, fp, ttm ? figures->ttm(i) : figures->span(i, 1), ttm ? 4 : 0});
        }
    }

    Json periods = Json::array();
    std::size_t n = 0;
    for (const Column& c : columns) {
        Json values = Json::object();
        for (const auto& [key, line] : lines_of(c.span)) {
            if (!concept_key.isEmpty() && concept_key != QLatin1String(key)) continue;
            // n runs on across the periods and counts served lines only, so the same request on
            // the same data gets the same mix. As 5 and 11 share no factor, one line in eleven is
            // text: for id 1 the first is n = 2, where 2 * 5 + 1 = 11.
            values[key] = amount_json(line.first, line.second, (n++ * 5 + std::size_t(security.id)) % 11 == 0);
        }
        Json p = Json::object();
        p["period_end"] = c.end.toString(Qt::ISODate).toStdString();
        p["fiscal_period"] = c.fiscal_period.toStdString();
        p["fiscal_year"] = c.end.year();
        p["currency"] = security.currency.toStdString();
        p["values"] = std::move(values);
        if (period == QLatin1String("ttm")) {
            Json components = Json::array();
            for (int k = 0; k < c.components; ++k) {
                const QDate end = c.end.addMonths(-3 * k);
                // addMonths keeps the day of the month, which may fall short of the month end, so
                // the date is moved there: 30 June less three months is 30 March, and the first of
                // March plus a month less a day is 31 March.
                const QDate q_end = QDate(end.year(), end.month(), 1).addMonths(1).addDays(-1);
                components.push_back({{"period_end", q_end.toString(Qt::ISODate).toStdString()},
                                      {"fiscal_period", QStringLiteral("Q%1").arg((q_end.month() + 2) / 3).toStdString()}});
            }
            p["components"] = std::move(components);
        }
        periods.push_back(std::move(p));
    }

    Json out = Json::object();
    out["id"] = security.id;
    out["period"] = period.toStdString();
    out["reporting_profile"] = "quarterly";
    out["periods"] = std::move(periods);
    return out;
}

}  // namespace statements

namespace {

constexpr int MAX_LIMIT = 1000;

std::optional<qint64> parse_id(const QString& text)
{
    // Twelve digits fit well within a qint64, so the conversion below cannot overflow. The digit
    // test also refuses signs and spaces.
    if (text.isEmpty() || text.size() > 12) return std::nullopt;
    for (QChar c : text)
        if (!c.isDigit()) return std::nullopt;
    return text.toLongLong();
}

HttpResponse fundamentals_route(const ServerContext::Call& call)
{
    const std::optional<qint64> id = parse_id(call.args.value(0));
    // Text that is no id ends in the same 404 as an id nobody has.
    const Security* s = id ? find_security(*id) : nullptr;
    if (!s) return error_response(HttpStatus::NotFound, QStringLiteral("no such security"));
    const QString period = query_param(call.request, QStringLiteral("period")).value_or(QStringLiteral("annual"));
    if (period != QLatin1String("annual") && period != QLatin1String("quarterly") && period != QLatin1String("ttm"))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("period must be annual, quarterly or ttm"));
    const QString concept_key = query_param(call.request, QStringLiteral("concepts")).value_or(QString());
    if (!concept_key.isEmpty() && !statements::is_concept(concept_key))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("concepts must be one statement concept key"));
    // Without a limit parameter the maximum stands, and history cuts it down to the quarters held.
    int limit = MAX_LIMIT;
    if (const auto text = query_param(call.request, QStringLiteral("limit"))) {
        bool ok = false;
        limit = text->toInt(&ok);
        // ok is false for text that is no number and also for one too large for an int.
        if (!ok || limit < 1 || limit > MAX_LIMIT)
            return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("limit must be a whole number from 1 to 1000"));
    }
    const std::optional<Json> body =
        statements::history(*s, period, concept_key, limit, QDateTime::currentDateTimeUtc().date());
    if (!body) return error_response(HttpStatus::NotFound, QStringLiteral("no fundamentals for this security"));
    return json_response(*body);
}

void register_statements_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/fundamentals"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) { return fundamentals_route(c); });
}

const RouteRegistrar registrar("statements", register_statements_routes);

}  // namespace
