/*
 * Serves the bond registry read-only over three bearer-token GET routes: counts per facet, a
 * filtered and paged search, and the full record of one bond. The handlers read from bond_registry
 * and build JSON through the small helpers at the top, which send null for what is unknown. Search
 * refuses bad parameters with 422 before it looks at a bond, then filters, sorts and cuts out the
 * page. Maturity is judged against the registry's own day, not a clock read here.
 */
#include "server/routes/bonds_routes.h"

#include "server/bond_registry.h"
#include "server/route_registry.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

using bond_registry::Bond;

// Sent as the only field of `pricing` in the instrument answer, so a client finds a reason where
// it would look for numbers. Search rows carry no `pricing` key.
const QString PRICING_REASON = QStringLiteral(
    "The vendor's bond price and yield are a snapshot frozen around 2023 (its newest timestamp is 2023-10-02); "
    "the server does not serve a stale number that would read exactly like a live one, so there is no price, "
    "yield, spread or duration for this bond.");

// An empty string stands for unknown in the registry's optional texts, and null keeps that apart
// from a real value.
Json text_or_null(const QString& t) { return t.isEmpty() ? Json(nullptr) : Json(to_std(t)); }
Json date_or_null(const std::optional<QDate>& d) { return d ? Json(to_std(d->toString(Qt::ISODate))) : Json(nullptr); }
// Three states reach the client: true, false and null for not known.
Json flag_or_null(const std::optional<bool>& b) { return b ? Json(*b) : Json(nullptr); }

// Coupons travel as decimal text on every other bond, as the vendor's feed mixes both.
Json coupon_json(const Bond& b, double coupon)
{
    // The eighth CUSIP character decides, so `cusip` must have at least 8 characters. An odd digit
    // gives text with three decimals, an even digit or a letter a number: 4.25 is "4.250" for a 5
    // and 4.25 for a 4 or an A. A bond thus has the same form in search and in its own record.
    if (b.cusip.at(7).isDigit() && (b.cusip.at(7).unicode() - '0') % 2 == 1)
        return Json(to_std(QString::number(coupon, 'f', 3)));
    return Json(coupon);
}

// A bond that matures today is not matured yet. A perpetual never is, whatever date it holds, nor
// is a bond without a date.
bool matured(const Bond& b, QDate today)
{
    const std::optional<QDate> m = b.maturity();
    return !b.perpetual && m && *m < today;
}

// The short form of a bond for search results. Unknown values are null rather than left out, so
// the rows share one set of keys.
Json hit_json(const Bond& b, QDate today)
{
    Json j = Json::object();
    j["code"] = to_std(b.code);
    j["name"] = to_std(b.list_name);
    j["coupon"] = coupon_json(b, b.coupon());
    j["coupon_conflict"] = b.coupon_conflict();
    j["perpetual"] = b.perpetual;
    j["maturity"] = date_or_null(b.maturity());
    j["maturity_source"] = text_or_null(b.maturity_source());
    const std::optional<double> years = bond_registry::years_to_maturity(b, today);
    j["years_to_maturity"] = years ? Json(*years) : Json(nullptr);
    j["callable"] = flag_or_null(b.callable);
    j["debt_type"] = text_or_null(b.debt_type);
    j["industry_group"] = text_or_null(b.industry_group);
    j["issuer_country"] = text_or_null(b.issuer_country);
    return j;
}

HttpResponse unprocessable(const QString& detail) { return error_response(HttpStatus::UnprocessableEntity, detail); }

HttpResponse facets_route()
{
    // QMap keeps its keys sorted, and the order of equal counts below rests on that.
    QMap<QString, int> debt, industry, country, coverage;
    for (const Bond& b : bond_registry::bonds()) {
        if (!b.active) continue;
        // Counted before the blank checks, so the coverage counts add up to the number of active
        // bonds, while a facet can add up to less.
        ++coverage[b.detail_status];
        if (!b.debt_type.isEmpty()) ++debt[b.debt_type];
        if (!b.industry_group.isEmpty()) ++industry[b.industry_group];
        if (!b.issuer_country.isEmpty()) ++country[b.issuer_country];
    }
    // Each facet by count descending, then by value.
    const auto facet = [](const QMap<QString, int>& counts) {
        std::vector<std::pair<QString, int>> rows(counts.keyValueBegin(), counts.keyValueEnd());
        // Only the counts are compared; the stable sort leaves ties in the map's key order. A 2, B
        // 5, C 2 comes out as B, A, C.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        Json list = Json::array();
        for (const auto& [value, count] : rows) list.push_back({{"value", to_std(value)}, {"count", count}});
        return list;
    };
    Json cov = Json::object();
    for (auto it = coverage.constBegin(); it != coverage.constEnd(); ++it) cov[to_std(it.key())] = it.value();
    return json_response(Json{{"debt_type", facet(debt)},
                              {"industry_group", facet(industry)},
                              {"issuer_country", facet(country)},
                              {"coverage", cov}});
}

// An absent parameter gives none and leaves `bad` alone; malformed text, the empty string
// included, gives none and sets it. `bad` is never cleared here, so one flag can serve several
// calls before it is tested. The other two parsers work the same way.
std::optional<double> number_param(const std::optional<QString>& text, bool& bad)
{
    if (!text) return std::nullopt;
    bool ok = false;
    const double v = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) bad = true;
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Only the exact lower-case words pass; "1" or "True" is malformed.
std::optional<bool> bool_param(const std::optional<QString>& text, bool& bad)
{
    if (!text) return std::nullopt;
    if (*text == QLatin1String("true")) return true;
    if (*text == QLatin1String("false")) return false;
    bad = true;
    return std::nullopt;
}

std::optional<QDate> date_param(const std::optional<QString>& text, bool& bad)
{
    if (!text) return std::nullopt;
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate d = QDate::fromString(*text, Qt::ISODate);
    // Both tests are needed: the pattern fixes the shape with its leading zeros, and isValid()
    // refuses a day such as 2024-02-30.
    if (!iso.match(*text).hasMatch() || !d.isValid()) {
        bad = true;
        return std::nullopt;
    }
    return d;
}

HttpResponse search_route(const HttpRequest& request)
{
    // Read once, so the filter and the years to maturity in the rows use the same day.
    const QDate today = bond_registry::registry_today();
    const QString sort = query_param(request, QStringLiteral("sort")).value_or(QStringLiteral("maturity"));
    static const QStringList SORTS = {QStringLiteral("maturity"), QStringLiteral("coupon"), QStringLiteral("name"),
                                      QStringLiteral("code")};
    if (!SORTS.contains(sort)) return unprocessable(QStringLiteral("sort is one of maturity, coupon, name, code"));
    bool ok = true;
    // The default goes through the same parse as a given value, and toInt() sets `ok` afresh on
    // each call.
    const int limit = query_param(request, QStringLiteral("limit")).value_or(QStringLiteral("100")).toInt(&ok);
    if (!ok || limit < 1 || limit > 500) return unprocessable(QStringLiteral("limit is 1 to 500"));
    const int offset = query_param(request, QStringLiteral("offset")).value_or(QStringLiteral("0")).toInt(&ok);
    if (!ok || offset < 0 || offset > 1000000) return unprocessable(QStringLiteral("offset is 0 to 1000000"));
    // Upper-cased to match without regard to case. The names are upper-cased during the search,
    // but code and CUSIP are compared as stored, so they must be in upper case already.
    const QString q = query_param(request, QStringLiteral("q")).value_or(QString()).trimmed().toUpper();
    if (q.size() > 100) return unprocessable(QStringLiteral("q is at most 100 characters"));
    // An absent facet becomes an empty string, which means no filter. A given one must equal the
    // stored value exactly, case included.
    const auto facet = [&](const char* key) { return query_param(request, QString::fromLatin1(key)).value_or(QString()); };
    const QString debt = facet("debt_type"), industry = facet("industry_group"), country = facet("issuer_country");
    if (debt.size() > 200 || industry.size() > 200 || country.size() > 200)
        return unprocessable(QStringLiteral("facet values are at most 200 characters"));
    // Tested after each pair of parameters, so the refusal names the pair that is wrong.
    bool bad = false;
    const std::optional<double> cmin = number_param(query_param(request, QStringLiteral("coupon_min")), bad);
    const std::optional<double> cmax = number_param(query_param(request, QStringLiteral("coupon_max")), bad);
    if (bad) return unprocessable(QStringLiteral("coupon_min and coupon_max are numbers"));
    const std::optional<QDate> from = date_param(query_param(request, QStringLiteral("maturity_from")), bad);
    const std::optional<QDate> to = date_param(query_param(request, QStringLiteral("maturity_to")), bad);
    if (bad) return unprocessable(QStringLiteral("maturity_from and maturity_to are ISO dates"));
    const std::optional<bool> callable = bool_param(query_param(request, QStringLiteral("callable_only")), bad);
    const std::optional<bool> with_matured = bool_param(query_param(request, QStringLiteral("include_matured")), bad);
    if (bad) return unprocessable(QStringLiteral("callable_only and include_matured are true or false"));

    std::vector<const Bond*> hits;
    for (const Bond& b : bond_registry::bonds()) {
        // Paper off the vendor's list is matured paper: it shows only with matured paper.
        if (!b.active && !with_matured.value_or(false)) continue;
        // include_matured=true adds matured bonds to the others; it does not narrow the list to
        // them.
        if (!with_matured.value_or(false) && matured(b, today)) continue;
        if (!q.isEmpty() && !b.code.contains(q) && !b.cusip.contains(q) && !b.list_name.toUpper().contains(q) &&
            !b.detail_name.toUpper().contains(q))
            continue;
        if (!debt.isEmpty() && b.debt_type != debt) continue;
        if (!industry.isEmpty() && b.industry_group != industry) continue;
        if (!country.isEmpty() && b.issuer_country != country) continue;
        // Both coupon limits are inclusive. A minimum above the maximum is not refused; it simply
        // matches nothing.
        if (cmin && b.coupon() < *cmin) continue;
        if (cmax && b.coupon() > *cmax) continue;
        const std::optional<QDate> m = b.maturity();
        // Drops undated bonds once either date limit is given. It must come before the next two
        // lines, which dereference `m`.
        if ((from || to) && !m) continue;
        if (from && *m < *from) continue;
        if (to && *m > *to) continue;
        // A perpetual only falls in a window that names the perpetual date itself.
        if ((from || to) && b.perpetual && !(from && *from == bond_registry::PERPETUAL)) continue;
        // False is a filter too: it keeps only bonds known not to be callable. A bond whose flag
        // is unknown equals neither value, so it shows only when the parameter is absent.
        if (callable && b.callable != callable) continue;
        // Pointers are kept instead of copies, so the bonds must stay in place until the page has
        // been built.
        hits.push_back(&b);
    }
    const auto by_code = [](const Bond* a, const Bond* b) { return a->code < b->code; };
    if (sort == QLatin1String("maturity")) {
        std::stable_sort(hits.begin(), hits.end(), [](const Bond* a, const Bond* b) {
            // Undated bonds sort as if due at the end of 9999, which puts them behind the ordinary
            // maturities. In each of these sorts, ties stay in registry order.
            const QDate ma = a->maturity().value_or(QDate(9999, 12, 31)), mb = b->maturity().value_or(QDate(9999, 12, 31));
            return ma < mb;
        });
    } else if (sort == QLatin1String("coupon")) {
        // Coupons run from highest to lowest; the other three orders ascend.
        std::stable_sort(hits.begin(), hits.end(), [](const Bond* a, const Bond* b) { return a->coupon() > b->coupon(); });
    } else if (sort == QLatin1String("name")) {
        std::stable_sort(hits.begin(), hits.end(), [](const Bond* a, const Bond* b) { return a->list_name < b->list_name; });
    } else {
        std::stable_sort(hits.begin(), hits.end(), by_code);
    }
    Json results = Json::array();
    // An offset past the end gives an empty page, not an error. With 250 hits, offset 200 and
    // limit 100, the page holds 50 rows.
    for (std::size_t i = std::size_t(offset); i < hits.size() && results.size() < std::size_t(limit); ++i)
        results.push_back(hit_json(*hits[i], today));
    // `total` counts the matches before paging, so a client can tell whether more pages follow.
    return json_response(Json{{"results", results}, {"total", hits.size()}, {"limit", limit}});
}

HttpResponse instrument_route(const HttpRequest& request)
{
    const QString code = query_param(request, QStringLiteral("code")).value_or(QString()).trimmed().toUpper();
    static const QRegularExpression shape(QStringLiteral("^[A-Z0-9]{1,24}$"));
    // Runs after the upper-casing, so lower-case input passes, while an empty or missing code is
    // refused. It also bounds what the 404 text below repeats back.
    if (!shape.match(code).hasMatch()) return unprocessable(QStringLiteral("code is 1 to 24 letters and digits"));
    const Bond* b = bond_registry::find_bond(code);
    if (!b) return error_response(HttpStatus::NotFound, QStringLiteral("no bond %1 in the registry").arg(code));
    const QDate today = bond_registry::registry_today();
    const std::optional<double> years = bond_registry::years_to_maturity(*b, today);
    Json j = Json::object();
    j["code"] = to_std(b->code);
    j["name"] = to_std(b->list_name);
    j["isin"] = to_std(b->code);
    j["cusip"] = to_std(b->cusip);
    j["exchange_code"] = to_std(b->exchange_code);
    j["currency"] = "USD";
    j["country"] = to_std(b->country);
    j["coupon"] = coupon_json(*b, b->coupon());
    j["coupon_conflict"] = b->coupon_conflict();
    j["coupon_frequency"] = text_or_null(b->coupon_frequency);
    j["perpetual"] = b->perpetual;
    j["maturity"] = date_or_null(b->maturity());
    j["years_to_maturity"] = years ? Json(*years) : Json(nullptr);
    // Null when there is no maturity date to judge by, so unknown is not read as still running.
    j["matured"] = b->maturity() ? Json(matured(*b, today)) : Json(nullptr);
    j["callable"] = flag_or_null(b->callable);
    j["next_call_date"] = date_or_null(b->next_call_date);
    // Unlike `matured`, this is false when no call date is known. A call dated today is not past.
    j["next_call_is_past"] = b->next_call_date && *b->next_call_date < today;
    j["offering_date"] = date_or_null(b->offering_date);
    j["debt_type"] = text_or_null(b->debt_type);
    j["bond_type"] = text_or_null(b->bond_type);
    j["industry_group"] = text_or_null(b->industry_group);
    j["industry_subgroup"] = text_or_null(b->industry_subgroup);
    j["sub_product_asset_type"] = text_or_null(b->sub_product_asset_type);
    j["issuer"] = to_std(b->issuer);
    j["issuer_country"] = text_or_null(b->issuer_country);
    j["issuer_url"] = text_or_null(b->issuer_url);
    j["issuer_description"] = text_or_null(b->issuer_description);
    j["list_name"] = to_std(b->list_name);
    j["detail_name"] = text_or_null(b->detail_name);
    j["name_conflict"] = b->name_conflict();
    // The vendor's and the name's figures are sent beside the chosen coupon, so a conflict can be
    // seen in the answer. The one from the name skips coupon_json(), so it does not turn to text
    // with the other two.
    j["coupon_vendor"] = b->coupon_vendor ? coupon_json(*b, *b->coupon_vendor) : Json(nullptr);
    j["coupon_from_name"] = b->coupon_from_name;
    j["maturity_vendor"] = date_or_null(b->maturity_vendor);
    j["maturity_from_name"] = date_or_null(b->maturity_from_name);
    j["maturity_source"] = text_or_null(b->maturity_source());
    j["detail_fetched_at"] = text_or_null(b->detail_fetched_at);
    j["detail_status"] = to_std(b->detail_status);
    j["last_error"] = text_or_null(b->last_error);
    // The key is left out for an inactive bond, so a client must read its absence as not active.
    if (b->active) j["active"] = true;
    j["pricing"] = Json{{"reason", to_std(PRICING_REASON)}};
    return json_response(j);
}

void register_bonds_routes(ServerContext& ctx)
{
    using M = HttpMethod;
    using A = ServerContext::Access;
    ctx.route(M::Get, QStringLiteral("/v1/bonds/facets"), A::Bearer, [](const ServerContext::Call&) { return facets_route(); });
    ctx.route(M::Get, QStringLiteral("/v1/bonds/search"), A::Bearer,
              [](const ServerContext::Call& c) { return search_route(c.request); });
    ctx.route(M::Get, QStringLiteral("/v1/bonds/instrument"), A::Bearer,
              [](const ServerContext::Call& c) { return instrument_route(c.request); });
}

// Built at static initialisation with the function above; without this object the three routes
// would not be handed over for registration.
const RouteRegistrar registrar("bonds", register_bonds_routes);

}  // namespace
