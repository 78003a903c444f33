/*
 * Serves one stock's stored cost-of-capital build-up as JSON. The route handler resolves the path
 * id and calls wacc_inputs::payload, which reads the metrics snapshot and the TTM drivers, joins
 * them to a row of the country table and works out the cost of debt and the cost of equity. The
 * helpers carry optional numbers into JSON, so a single missing input comes out as null and does
 * not fail the whole answer. No WACC figure is computed here: the one output is the cost of
 * equity.
 */
#include "server/routes/wacc_routes.h"

#include "server/route_registry.h"
#include "server/routes/metrics_routes.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// The rows of COUNTRIES are filled by position, so a field added or moved here must be matched in
// each row. The premium is a fraction (0.0069 is 0.69%), while the tax rate is divided by 100
// before it joins the other fractions.
struct Country {
    const char* exchange;
    const char* code;
    const char* name;
    const char* benchmark;     // ticker of the index the beta is measured against
    double premium;            // the country's own premium over the mature-market base
    double statutory_tax_pct;  // percent units
    // Only picks the wording of the rf source; the rate itself is read from the TTM drivers either
    // way.
    bool curve_rf;             // the 10-year rate comes from the ingested curve
};

constexpr Country COUNTRIES[] = {
    {"OL", "NO", "Norway", "OSEBX", 0.0, 22.0, true},
    {"US", "US", "United States", "GSPC", 0.0, 21.0, true},
    {"LSE", "GB", "United Kingdom", "FTSE", 0.0069, 25.0, false},
    {"XETRA", "DE", "Germany", "GDAXI", 0.0, 30.0, true},
};

// The exchange code must match exactly; a stock listed elsewhere gets null, and payload then
// answers nothing for it. The pointer aims into the static table, so it stays valid for the whole
// run.
const Country* country_of(const Security& s)
{
    for (const Country& c : COUNTRIES)
        if (s.exchange == QLatin1String(c.exchange)) return &c;
    return nullptr;
}

// A member of a served object as a number: a JSON number or decimal text; none otherwise.
std::optional<double> number_of(const Json& object, const char* key)
{
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        // The whole text must parse and be finite: "1.25" gives 1.25, while "n/a" and "nan" give
        // none.
        const double v = QString::fromStdString(it->get<std::string>()).toDouble(&ok);
        if (ok && std::isfinite(v)) return v;
    }
    return std::nullopt;
}

// Rounds by scaling up and back: 0.0512345678 at 6 decimals becomes 51234.5678, rounds to 51235
// and is served as 0.051235.
Json fraction_json(const std::optional<double>& v, int decimals = 6)
{
    if (!v || !std::isfinite(*v)) return nullptr;
    const double p = std::pow(10.0, decimals);
    return Json(std::round(*v * p) / p);
}

Json money_json(const std::optional<double>& v, bool as_text)
{
    // Tested before rounding, because llround has no meaningful result for NaN or infinity.
    if (!v || !std::isfinite(*v)) return nullptr;
    if (as_text) return Json(QString::number(std::round(*v), 'f', 0).toStdString());
    return Json(static_cast<long long>(std::llround(*v)));
}

QString pct_text(double fraction, int decimals) { return QString::number(fraction * 100.0, 'f', decimals) + QLatin1Char('%'); }

HttpResponse wacc_route(const ServerContext::Call& call)
{
    const std::optional<qint64> id = parse_id(call.args.value(0));
    const Security* s = id ? find_security(*id) : nullptr;
    if (!s) return error_response(HttpStatus::NotFound, QStringLiteral("no such security"));
    const auto body = wacc_inputs::payload(*id, server_clock::now().date());
    // Reached for an index or a commodity, for a stock whose exchange is not in COUNTRIES, and
    // when the snapshot or the drivers are absent.
    if (!body) return error_response(HttpStatus::NotFound, QStringLiteral("no fundamentals for this security"));
    return json_response(*body);
}

void register_wacc_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/securities/<arg>/wacc"), ServerContext::Access::Bearer,
              [](const ServerContext::Call& c) { return wacc_route(c); });
}

const RouteRegistrar registrar("wacc", register_wacc_routes);

}  // namespace

namespace wacc_inputs {

std::optional<Json> payload(qint64 security_id, QDate today)
{
    const Security* s = find_security(security_id);
    if (!s || s->asset_class != AssetClass::Stock) return std::nullopt;
    const std::optional<Json> snapshot = metrics::snapshot(security_id, QStringLiteral("effective"), today);
    const std::optional<Json> drivers = metrics::history(security_id, QStringLiteral("ttm"), QStringLiteral("effective"), 1, today);
    // Both sources must exist, but a member missing inside them only blanks what depends on it:
    // without a beta the cost of equity is null and the rest is still served.
    if (!snapshot || !drivers) return std::nullopt;
    // The two arms differ in kind, so the result is a temporary whose life the reference extends.
    // The contains test comes first because operator[] on a const object needs the key to exist.
    const Json& m = snapshot->contains("metrics") ? (*snapshot)["metrics"] : Json::object();
    const Json& periods = drivers->contains("periods") ? (*drivers)["periods"] : Json::array();
    // Only the front period is used. Without one this is an empty object, and rf and the after-tax
    // debt cost become none.
    const Json ttm = periods.is_array() && !periods.empty() && periods.front().contains("values")
                         ? periods.front()["values"]
                         : Json::object();

    const Country* country = country_of(*s);
    if (!country) return std::nullopt;
    // The beta as served (three decimals), so that the stored cost of equity is the build-up
    // of the stored inputs.
    std::optional<double> beta = number_of(m, "beta");
    if (beta) beta = std::round(*beta * 1000.0) / 1000.0;
    const std::optional<double> rf = number_of(ttm, "rf");
    const std::optional<double> tax = number_of(m, "tax_rate_used");
    const std::optional<double> equity = number_of(m, "market_cap");
    const std::optional<double> net_debt = number_of(m, "net_debt");
    const std::optional<double> total_debt = number_of(m, "total_debt");
    const std::optional<double> after_tax_debt = number_of(ttm, "cost_of_debt_at");
    const double crp = country->premium;
    const double erp = BASE_ERP + crp;

    // The pre-tax rate the metrics' own build-up charges: the risk-free plus the credit spread.
    std::optional<double> rate_on_debt;
    // Undoes the tax relief: 0.039 after tax at a 22% rate gives 0.039 / 0.78 = 0.05. The test on
    // tax keeps the divisor above zero.
    if (after_tax_debt && tax && *tax < 1.0) rate_on_debt = *after_tax_debt / (1.0 - *tax);
    // Interest on gross debt over net interest-bearing debt; without net debt the spread
    // stands in.
    std::optional<double> cost_of_debt = rate_on_debt;
    bool from_interest = false;
    if (rate_on_debt && total_debt && net_debt && *net_debt > 0.0) {
        // A rate of 0.05 on total debt 300 and net debt 100 gives 0.15; with net debt 60 it would
        // be 0.25 and is held at 0.20. Net debt is the divisor, hence the test that it is
        // positive.
        cost_of_debt = std::clamp(*rate_on_debt * *total_debt / *net_debt, 0.0, MAX_COST_OF_DEBT);
        from_interest = true;
    }
    // Unknown net debt stays none and is served as null, while a net cash position becomes 0.
    std::optional<double> debt;
    if (net_debt) debt = std::max(0.0, *net_debt);
    std::optional<double> cost_of_equity;
    // For a London stock erp is 0.0433 + 0.0069 = 0.0502, so rf 0.04 and beta 1.2 give 0.04 +
    // 0.06024 = 0.10024.
    if (rf && beta) cost_of_equity = *rf + *beta * erp;

    // An edition counts from 1 February: 31 January 2025 still names Jan 2024, the next day names
    // Jan 2025.
    const int edition_year = today.month() < 2 ? today.year() - 1 : today.year();
    const QString edition = QStringLiteral("Jan %1").arg(edition_year);
    const QString date = QString::fromStdString(snapshot->value("price_date", std::string()));
    const QString bench = QString::fromLatin1(country->benchmark);
    const QString code = QString::fromLatin1(country->code);
    const QString name = QString::fromUtf8(country->name);
    // Varies the wire form by id. Id 1000 leaves 1 after division by 3, so its rf and equity_mv
    // are text and its debt a number; for id 1001 it is the other way round. A reader must accept
    // both forms.
    const bool as_text = security_id % 3 == 1;

    Json inputs = Json::object();
    inputs["beta"] = fraction_json(beta, 3);
    inputs["rf"] = as_text && rf ? Json(QString::number(*rf, 'f', 6).toStdString()) : fraction_json(rf);
    inputs["erp"] = fraction_json(std::optional<double>(erp));
    inputs["country_risk_premium"] = fraction_json(std::optional<double>(crp));
    inputs["cost_of_debt"] = fraction_json(cost_of_debt);
    inputs["tax_rate"] = fraction_json(tax);
    inputs["equity_mv"] = money_json(equity, as_text);
    inputs["debt"] = money_json(debt, !as_text);
    inputs["statutory_tax_rate"] = fraction_json(std::optional<double>(country->statutory_tax_pct / 100.0));

    Json outputs = Json::object();
    outputs["cost_of_equity"] = fraction_json(cost_of_equity);

    Json assumptions = Json::object();
    assumptions["reporting_currency"] = s->currency.toStdString();
    assumptions["country"] = name.toStdString();
    assumptions["sovereign_edition"] = edition.toStdString();
    assumptions["constant_erp"] = CONSTANT_ERP;
    assumptions["benchmark"] = bench.toStdString();
    assumptions["beta_window_years"] = 5;
    assumptions["statutory_tax_rate"] = country->statutory_tax_pct;

    Json sources = Json::object();
    sources["beta"] = QStringLiteral("OLS 5y weekly vs %1").arg(bench).toStdString();
    sources["rf"] = (country->curve_rf ? QStringLiteral("%1 10Y, ingested curve").arg(code)
                                                  : QStringLiteral("%1 10Y, monthly macro series").arg(code))
                        .toStdString();
    sources["erp"] = QStringLiteral("%1: base %2 + %3").arg(edition, pct_text(BASE_ERP, 2), code).toStdString();
    sources["country_risk_premium"] = QStringLiteral("%1: %2").arg(edition, name).toStdString();
    sources["cost_of_debt"] = (from_interest ? QStringLiteral("TTM interest / net debt")
                                             : QStringLiteral("risk-free + spread (net cash)"))
                                  .toStdString();
    sources["tax_rate"] = QStringLiteral("effective, TTM").toStdString();
    sources["equity_mv"] = QStringLiteral("close × shares, %1").arg(date).toStdString();
    sources["debt"] = QStringLiteral("debt − cash, TTM").toStdString();

    Json notes = Json::array();
    if (net_debt && *net_debt < 0.0)
        notes.push_back(QStringLiteral("net cash position — net debt floored at 0, WACC is the cost of equity").toStdString());
    // The clamp has already run, so the cost can at most equal the maximum here.
    if (from_interest && cost_of_debt && *cost_of_debt >= MAX_COST_OF_DEBT)
        notes.push_back(QStringLiteral("cost of debt clamped at 20%").toStdString());

    Json out = Json::object();
    out["inputs"] = std::move(inputs);
    out["outputs"] = std::move(outputs);
    out["assumptions"] = std::move(assumptions);
    out["sources"] = std::move(sources);
    out["notes"] = std::move(notes);
    return out;
}

}  // namespace wacc_inputs
