/*
 * Answers stock screens from an in-memory table with one row per eligible listing. The table is
 * built by universe() at server start and again when the day changes; row_of() makes a row by
 * joining the metric snapshot, the daily bars and the company profile. A screen checks the whole
 * request body before it touches the table, then filters, sorts, cuts and formats the rows. Field
 * names are resolved once to positions in FIELDS, and that position is the common key of row
 * values, clauses, sort and columns.
 */
#include "server/routes/screener_routes.h"

#include "server/company_profiles.h"
#include "server/cross_listings.h"
#include "server/fundamentals_model.h"
#include "server/http/http_server.h"
#include "server/http_json.h"
#include "server/price_series.h"
#include "server/route_registry.h"
#include "server/routes/metrics_routes.h"
#include "server/security_master.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QRegularExpression>

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace screener {
namespace {

// The family has two effects: a Fundamental value stays empty when the security has no company
// profile, and fields_json() reports the family to clients as the group.
enum class Family { Fundamental, Technical };

// The kind drives conversion and rounding: row_of() divides money and per_share values by the
// currency rate, and decimals_of() picks the decimals. A kind spelled differently would be left in
// local currency and shown as a whole number.
struct Field {
    const char* name;
    const char* kind;  // money, count, per_share, integer, ratio
    Family family;
};

// The vocabulary in the order the fields answer lists it.
constexpr Field FIELDS[] = {
    {"market_cap", "money", Family::Fundamental},
    {"ev", "money", Family::Fundamental},
    {"revenue_ttm", "money", Family::Fundamental},
    {"ebitda_ttm", "money", Family::Fundamental},
    {"net_income_ttm", "money", Family::Fundamental},
    {"fcf_ttm", "money", Family::Fundamental},
    {"net_debt", "money", Family::Fundamental},
    {"shares_outstanding", "count", Family::Fundamental},
    {"pe_ttm", "ratio", Family::Fundamental},
    {"pb", "ratio", Family::Fundamental},
    {"ev_ebitda", "ratio", Family::Fundamental},
    {"ev_ebit", "ratio", Family::Fundamental},
    {"gross_margin", "ratio", Family::Fundamental},
    {"ebitda_margin", "ratio", Family::Fundamental},
    {"operating_margin", "ratio", Family::Fundamental},
    {"net_margin", "ratio", Family::Fundamental},
    {"roic", "ratio", Family::Fundamental},
    {"revenue_cagr_1y", "ratio", Family::Fundamental},
    {"revenue_cagr_3y", "ratio", Family::Fundamental},
    {"eps_cagr_3y", "ratio", Family::Fundamental},
    {"dividend_yield", "ratio", Family::Fundamental},
    {"dividend_per_share_12m", "per_share", Family::Fundamental},
    {"last_close", "per_share", Family::Technical},
    {"return_1w", "ratio", Family::Technical},
    {"return_1m", "ratio", Family::Technical},
    {"return_3m", "ratio", Family::Technical},
    {"return_6m", "ratio", Family::Technical},
    {"return_12m", "ratio", Family::Technical},
    {"return_ytd", "ratio", Family::Technical},
    {"momentum_12_1", "ratio", Family::Technical},
    {"high_52w", "per_share", Family::Technical},
    {"low_52w", "per_share", Family::Technical},
    {"pct_from_52w_high", "ratio", Family::Technical},
    {"pct_from_52w_low", "ratio", Family::Technical},
    {"pct_of_52w_range", "ratio", Family::Technical},
    {"price_vs_sma50", "ratio", Family::Technical},
    {"price_vs_sma200", "ratio", Family::Technical},
    {"sma50_vs_sma200", "ratio", Family::Technical},
    {"ma_cross_age_days", "integer", Family::Technical},
    {"rsi_14", "integer", Family::Technical},
    {"volatility_30d", "ratio", Family::Technical},
    {"volatility_1y", "ratio", Family::Technical},
    {"adv_volume_30d", "count", Family::Technical},
    {"adv_turnover_30d", "money", Family::Technical},
};
// Equals the length of Row::values, which is sized from the same table, so an index below it is
// valid for both.
constexpr int FIELD_COUNT = int(std::size(FIELDS));

// A moving-average cross older than this many calendar days (about 60 sessions) is not kept.
constexpr int CROSS_AGE_DAYS = 84;

// Linear, case-sensitive lookup. The -1 for an unknown name must be tested before indexing, unless
// the name is a literal known to be in FIELDS.
int field_index(const QString& name)
{
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (name == QLatin1String(FIELDS[i].name)) return i;
    return -1;
}

// Reads a JSON number or numeric text, so 12.5 and "12.5" give the same value. Null, other JSON
// types and text that does not parse give none.
std::optional<double> number_of(const Json& v)
{
    double d = 0;
    if (v.is_number()) d = v.get<double>();
    else if (v.is_string()) {
        bool ok = false;
        d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Text such as nan or inf parses as a double, so finiteness is tested after both branches. A
    // NaN let through would break the strict ordering that the sort in screen() relies on.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// One listing's screenable state. An entry of values sits at its field's position in FIELDS; an
// empty entry fails any clause on it and sorts last.
struct Row {
    // Borrowed, not owned: cached rows keep this pointer into the security list, so that list must
    // outlive them and stay in place.
    const Security* security = nullptr;
    std::optional<QString> sector;
    std::optional<QString> industry;
    // Date of the newest bar, which may lie up to 31 days before the day the row was built for.
    QDate asof;
    std::array<std::optional<double>, std::size(FIELDS)> values{};
};

// The 52-week closing extremes of bars that span a whole year; none otherwise.
std::optional<std::pair<double, double>> closing_range(const std::vector<DailyBar>& bars)
{
    // The first bar must be at least 366 days older than the last. Otherwise a listing with ten
    // months of prices would present a ten-month high as a yearly one.
    if (bars.empty() || bars.front().date > bars.back().date.addDays(-366)) return std::nullopt;
    const QDate cutoff = bars.back().date.addDays(-366);
    // Starting from the last close keeps it within the range. The walk goes backwards and excludes
    // the cutoff itself: with a last bar on 2024-06-28 the cutoff is 2023-06-28, so closes count
    // from 2023-06-29 on.
    double high = bars.back().close, low = bars.back().close;
    for (auto it = bars.rbegin(); it != bars.rend() && it->date > cutoff; ++it) {
        high = std::max(high, it->close);
        low = std::min(low, it->close);
    }
    return std::pair{high, low};
}

// Builds a row in layers: snapshot metrics are copied by field name, the five 52-week fields are
// overwritten from the bars, and an aged moving-average cross is dropped. None keeps the listing
// out of the table: no snapshot, no bars, or a last bar that is too old.
std::optional<Row> row_of(const Security& s, QDate today)
{
    const std::optional<Json> snapshot = metrics::snapshot(s.id, QStringLiteral("effective"), today);
    if (!snapshot) return std::nullopt;
    // The 800 days reach well past the 366 that closing_range() needs, even when the last bar is a
    // month old.
    const std::vector<DailyBar> bars = price_series::daily_bars(s.id, today.addDays(-800), today, today);
    if (bars.empty() || bars.back().date.daysTo(today) > 31) return std::nullopt;  // not traded this month
    Row row;
    row.security = &s;
    row.asof = bars.back().date;
    const std::optional<company_profiles::Company> company = company_profiles::company_of(s);
    if (company) {
        row.sector = company->sector;
        row.industry = company->industry;
    }
    const double per_usd = fundamentals_model::fx_per_usd(s.currency);
    // A named object, because the reference below may bind to it and is used throughout the loop.
    // A snapshot without a metrics object then simply fills no fields.
    const Json empty = Json::object();
    const auto metrics_it = snapshot->find("metrics");
    const Json& values = metrics_it != snapshot->end() && metrics_it->is_object() ? *metrics_it : empty;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        const Field& f = FIELDS[i];
        if (f.family == Family::Fundamental && !company) continue;  // accounts never normalized
        const auto it = values.find(f.name);
        if (it == values.end()) continue;
        std::optional<double> v = number_of(*it);
        const QLatin1String kind(f.kind);
        if (v && (kind == QLatin1String("money") || kind == QLatin1String("per_share"))) {
            // The rate is units of local currency per dollar, hence the division: 150 at 1.25 per
            // USD becomes 120. Without a positive rate the field stays empty rather than passing a
            // local amount off as dollars.
            if (!(per_usd > 0)) continue;
            *v /= per_usd;
        }
        row.values[i] = v;
    }
    // The year's range on closes, in USD like every price.
    const auto set = [&](const char* name, std::optional<double> v) { row.values[field_index(QLatin1String(name))] = v; };
    // Left in local currency, since the rate cancels out of the percentages. A last close of 90
    // with a high of 100 and a low of 80 gives -0.1, 0.125 and 0.5.
    const double last = bars.back().close;
    if (const auto range = closing_range(bars); range && per_usd > 0) {
        const auto [high, low] = *range;
        set("high_52w", high / per_usd);
        set("low_52w", low / per_usd);
        set("pct_from_52w_high", last / high - 1.0);
        set("pct_from_52w_low", last / low - 1.0);
        set("pct_of_52w_range", high > low ? std::optional((last - low) / (high - low)) : std::nullopt);
    } else {
        // The loop above may have copied snapshot values for these five, so they are cleared
        // explicitly. Otherwise a listing without a full year of bars would keep figures that
        // closing_range() did not confirm.
        for (const char* name : {"high_52w", "low_52w", "pct_from_52w_high", "pct_from_52w_low", "pct_of_52w_range"})
            set(name, std::nullopt);
    }
    const int age = field_index(QStringLiteral("ma_cross_age_days"));
    // An age of 84 days stays, 85 is cleared.
    if (row.values[age] && *row.values[age] > CROSS_AGE_DAYS) row.values[age].reset();
    return row;
}

// Every primary listing's row, built once per day and shared by every screen.
std::shared_ptr<const std::vector<Row>> universe(QDate today)
{
    // Held through the whole build, so callers that arrive meanwhile wait and then share the
    // finished table instead of building their own.
    static std::mutex mutex;
    static QDate built_for;
    static std::shared_ptr<const std::vector<Row>> rows;
    const std::lock_guard lock(mutex);
    // The returned pointer shares ownership, so a screen still reading yesterday's rows keeps them
    // alive after the cache has moved on.
    if (rows && built_for == today) return rows;
    auto fresh = std::make_shared<std::vector<Row>>();
    for (const Security& s : all_securities()) {
        if (s.asset_class != AssetClass::Stock || cross_listings::leg_of(s.id)) continue;
        if (std::optional<Row> r = row_of(s, today)) fresh->push_back(std::move(*r));
    }
    // Assigned only once the build is complete: an exception halfway leaves the earlier rows and
    // their date as they were.
    rows = std::move(fresh);
    built_for = today;
    return rows;
}

enum class Op { Gt, Gte, Lt, Lte, Eq, Ne };

std::optional<Op> op_of(const QString& text)
{
    if (text == QLatin1String("gt")) return Op::Gt;
    if (text == QLatin1String("gte")) return Op::Gte;
    if (text == QLatin1String("lt")) return Op::Lt;
    if (text == QLatin1String("lte")) return Op::Lte;
    if (text == QLatin1String("eq")) return Op::Eq;
    if (text == QLatin1String("ne")) return Op::Ne;
    return std::nullopt;
}

// A parsed filter. The field is already a valid index, because screen() refuses unknown names
// before it makes a clause.
struct Clause {
    int field = 0;
    Op op = Op::Gt;
    double value = 0;
};

bool matches(const Row& row, const Clause& c)
{
    const std::optional<double>& v = row.values[c.field];
    if (!v) return false;
    switch (c.op) {
    case Op::Gt: return *v > c.value;
    case Op::Gte: return *v >= c.value;
    case Op::Lt: return *v < c.value;
    case Op::Lte: return *v <= c.value;
    case Op::Eq: return *v == c.value;
    case Op::Ne: return *v != c.value;
    }
    return false;
}

int decimals_of(const char* kind)
{
    const QLatin1String k(kind);
    if (k == QLatin1String("per_share")) return 4;
    if (k == QLatin1String("ratio")) return 6;
    return 0;
}

// A value as a JSON number or, on every third cell, as decimal text.
Json value_json(const std::optional<double>& v, const Field& f, bool as_text)
{
    if (!v) return nullptr;
    // Rounding happens first, so the text and number forms of a cell agree: a per_share value of
    // 12.34567 becomes 12.3457 in either.
    const int d = decimals_of(f.kind);
    const double p = std::pow(10.0, d);
    const double r = std::round(*v * p) / p;
    if (as_text) return QString::number(r, 'f', d).toStdString();
    // Sent as an integer, because a double of 1234 would be written as 1234.0.
    if (d == 0) return static_cast<long long>(std::llround(r));
    return r;
}

std::optional<int> named_field(const Json& v)
{
    if (!v.is_string()) return std::nullopt;
    const int i = field_index(QString::fromStdString(v.get<std::string>()));
    return i < 0 ? std::nullopt : std::optional(i);
}

}  // namespace

Json fields_json()
{
    Json fields = Json::array();
    for (const Field& f : FIELDS)
        fields.push_back({{"name", f.name},
                          {"kind", f.kind},
                          {"group", f.family == Family::Fundamental ? "fundamental" : "technical"}});
    return Json{{"fields", std::move(fields)}};
}

bool is_field(const QString& name) { return field_index(name) >= 0; }

std::optional<Json> screen(const Json& body, QDate today, QString* error)
{
    // Sets the reason and yields none in one step, so a failing check is a single return. The
    // error pointer must not be null.
    const auto fail = [error](const QString& why) -> std::optional<Json> {
        *error = why;
        return std::nullopt;
    };
    if (!body.is_object()) return fail(QStringLiteral("a JSON object is required"));

    const auto filters = body.find("filters");
    if (filters == body.end() || !filters->is_array() || filters->empty() || filters->size() > std::size_t(MAX_FILTERS))
        return fail(QStringLiteral("filters must list 1 to %1 clauses").arg(MAX_FILTERS));
    std::vector<Clause> clauses;
    for (const Json& f : *filters) {
        if (!f.is_object()) return fail(QStringLiteral("every filter must be an object"));
        const auto field = f.find("field");
        const std::optional<int> index = field == f.end() ? std::nullopt : named_field(*field);
        if (!index) return fail(QStringLiteral("filter field must name a screener field"));
        const auto op = f.find("op");
        const std::optional<Op> parsed =
            op != f.end() && op->is_string() ? op_of(QString::fromStdString(op->get<std::string>())) : std::nullopt;
        if (!parsed) return fail(QStringLiteral("filter op must be gt, gte, lt, lte, eq or ne"));
        const auto value = f.find("value");
        // Stricter than number_of(): a numeric string such as "10" is refused here, although
        // snapshot values may come as text.
        if (value == f.end() || !value->is_number() || !std::isfinite(value->get<double>()))
            return fail(QStringLiteral("filter value must be a finite number"));
        clauses.push_back({*index, *parsed, value->get<double>()});
    }

    static const QRegularExpression code(QStringLiteral("^[A-Z0-9-]{1,16}$"));
    QStringList exchanges;
    if (const auto it = body.find("exchanges"); it != body.end()) {
        if (!it->is_array() || it->size() > std::size_t(MAX_EXCHANGES))
            return fail(QStringLiteral("exchanges must list at most %1 codes").arg(MAX_EXCHANGES));
        for (const Json& e : *it) {
            // An entry that is not a string becomes empty text, which the pattern then refuses, so
            // both mistakes share one message.
            const QString text = e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString();
            if (!code.match(text).hasMatch()) return fail(QStringLiteral("exchanges must be upper-case exchange codes"));
            exchanges << text;
        }
    }

    std::vector<int> extra;
    // A null here counts as not given, while a null for exchanges, sort or limit is refused.
    if (const auto it = body.find("columns"); it != body.end() && !it->is_null()) {
        if (!it->is_array() || it->size() > std::size_t(MAX_COLUMNS))
            return fail(QStringLiteral("columns must list at most %1 field names").arg(MAX_COLUMNS));
        for (const Json& c : *it) {
            const std::optional<int> index = named_field(c);
            if (!index) return fail(QStringLiteral("columns must name screener fields"));
            extra.push_back(*index);
        }
    }

    // Defaults for a body without sort: largest market cap first. A sort object may give just one
    // of its two members and keep the default of the other.
    int sort_field = field_index(QStringLiteral("market_cap"));
    bool desc = true;
    if (const auto it = body.find("sort"); it != body.end()) {
        if (!it->is_object()) return fail(QStringLiteral("sort must be an object"));
        if (const auto f = it->find("field"); f != it->end()) {
            const std::optional<int> index = named_field(*f);
            if (!index) return fail(QStringLiteral("sort field must name a screener field"));
            sort_field = *index;
        }
        if (const auto d = it->find("desc"); d != it->end()) {
            if (!d->is_boolean()) return fail(QStringLiteral("sort desc must be true or false"));
            desc = d->get<bool>();
        }
    }

    int limit = 50;
    if (const auto it = body.find("limit"); it != body.end()) {
        // The range is tested as long long before narrowing to int, so a huge number cannot wrap
        // into the valid range. A fractional form such as 10.0 is refused.
        if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > MAX_LIMIT)
            return fail(QStringLiteral("limit must be a whole number from 1 to %1").arg(MAX_LIMIT));
        limit = int(it->get<long long>());
    }

    // Held until the answer is built, since hits points into these rows.
    const std::shared_ptr<const std::vector<Row>> rows = universe(today);
    std::vector<const Row*> hits;
    for (const Row& r : *rows) {
        // An empty list means no restriction. A well-formed code that no row carries is not an
        // error; it just matches nothing.
        if (!exchanges.isEmpty() && !exchanges.contains(r.security->exchange)) continue;
        if (std::all_of(clauses.begin(), clauses.end(), [&](const Clause& c) { return matches(r, c); })) hits.push_back(&r);
    }
    // Ranked by the sort field, names without it last, ties by ticker.
    std::stable_sort(hits.begin(), hits.end(), [&](const Row* a, const Row* b) {
        const std::optional<double>& x = a->values[sort_field];
        const std::optional<double>& y = b->values[sort_field];
        // The direction applies only between two present, different values. For 3, none and 5,
        // descending gives 5, 3, none and ascending gives 3, 5, none.
        if (x && y && *x != *y) return desc ? *x > *y : *x < *y;
        if (x.has_value() != y.has_value()) return x.has_value();
        return a->security->ticker < b->security->ticker;
    });
    // The cut comes after the ranking, so the limit keeps the top of the full match list.
    if (hits.size() > std::size_t(limit)) hits.resize(limit);

    // The clause fields, the sort field, then the asked-for columns, each once.
    std::vector<int> shown;
    // Keeps first appearance: clauses on pe_ttm and roic, the default sort, and columns roic and
    // pb give pe_ttm, roic, market_cap, pb.
    const auto show = [&](int i) {
        if (std::find(shown.begin(), shown.end(), i) == shown.end()) shown.push_back(i);
    };
    for (const Clause& c : clauses) show(c.field);
    show(sort_field);
    for (int i : extra) show(i);

    Json fields = Json::array();
    for (int i : shown) fields.push_back(FIELDS[i].name);
    Json results = Json::array();
    int n = 0;
    for (const Row* r : hits) {
        Json values = Json::object();
        int k = 0;
        // The text cells shift with the row: counted from 0, they are columns 1 and 4 in the first
        // row, 0 and 3 in the second, 2 and 5 in the third.
        for (int i : shown) values[FIELDS[i].name] = value_json(r->values[i], FIELDS[i], (n + k++) % 3 == 1);
        ++n;
        results.push_back({{"ticker", r->security->ticker.toStdString()},
                           {"exchange", r->security->exchange.toStdString()},
                           {"name", r->security->name.toStdString()},
                           {"sector", r->sector ? Json(r->sector->toStdString()) : Json(nullptr)},
                           {"industry", r->industry ? Json(r->industry->toStdString()) : Json(nullptr)},
                           {"asof", r->asof.toString(Qt::ISODate).toStdString()},
                           {"values", std::move(values)}});
    }
    return Json{{"fields", std::move(fields)}, {"results", std::move(results)}};
}

}  // namespace screener

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// Registers both routes, then starts the first table build. A screen that arrives during that
// build waits on the mutex in universe() and uses its result.
void register_screener_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/screener/fields"), A::Bearer,
              [](const ServerContext::Call&) { return json_response(screener::fields_json()); });
    ctx.route(M::Post, QStringLiteral("/v1/screener"), A::Bearer, [](const ServerContext::Call& c) {
        const std::optional<Json> body = json_object_body(c.request);
        if (!body) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        QString error;
        const std::optional<Json> answer = screener::screen(*body, server_clock::now().date(), &error);
        if (!answer) return error_response(HttpStatus::UnprocessableEntity, error);
        return json_response(*answer);
    });
    // Today's rows take a good part of a second to build; they are built as the server starts,
    // beside its first requests, so that the first screen of the day does not wait for them.
    ctx.http().run_in_background([] { screener::universe(server_clock::now().date()); });
}

// Constructed during static initialization with the function above, which nothing else here calls.
const RouteRegistrar registrar("screener", register_screener_routes);

}  // namespace
