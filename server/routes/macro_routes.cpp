/*
 * Serves the macro catalogue, the latest prints of chosen series, and the history of one series,
 * optionally transformed. The points come from macro_observations; the handlers filter them,
 * compute changes, round and write JSON. Values go out through wire_value, which picks number or
 * text from a salt based on a hash of the series key, so the same request gets the same forms
 * again. The code walks points on the assumption that they run from oldest to newest.
 */
#include "server/routes/macro_routes.h"

#include "server/macro_catalogue.h"
#include "server/route_registry.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QSet>

#include <cmath>

namespace {

constexpr qsizetype MAX_KEYS = 200;

std::uint32_t text_hash(const QString& s) { return static_cast<std::uint32_t>(qHash(s, 7u)); }

// A value as the feed writes it: a JSON number or, for about a third of the prints, decimal
// text with the series' places, as real catalogue feeds mix both forms.
Json wire_value(const std::optional<double>& v, int decimals, std::uint32_t salt)
{
    // A missing value is null whatever the salt. Otherwise a salt divisible by 3 gives text: 2.5
    // with 2 decimals and salt 9 becomes "2.50", and with salt 10 the number 2.5.
    if (!v) return nullptr;
    if (salt % 3 == 0) return to_std(QString::number(*v, 'f', decimals));
    return *v;
}

Json catalogue_row(const MacroSeriesInfo& s)
{
    Json j = Json::object();
    j["key"] = to_std(s.key);
    j["title"] = to_std(s.title);
    j["country"] = to_std(s.country);
    j["category"] = to_std(s.category);
    j["frequency"] = to_std(s.frequency);
    j["unit"] = to_std(s.unit);
    j["stale"] = s.stale;
    return j;
}

// Walks back from the newest point and stops at the second one that carries a value. Prints of
// 3.1, 3.2 and then an empty one give value 3.2, prev_value 3.1 and the date of 3.2. Without any
// value, all three are null.
Json latest_row(const MacroSeriesInfo& s, const QDate& today)
{
    const std::vector<MacroPoint> points = macro_observations(s.key, today);
    std::optional<double> value;
    std::optional<double> prev;
    QString date;
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        if (!it->value) continue;
        if (!value) {
            value = it->value;
            date = it->date.toString(Qt::ISODate);
        } else {
            prev = it->value;
            break;
        }
    }
    Json j = Json::object();
    j["key"] = to_std(s.key);
    j["title"] = to_std(s.title);
    j["country"] = to_std(s.country);
    j["category"] = to_std(s.category);
    j["frequency"] = to_std(s.frequency);
    j["unit"] = to_std(s.unit);
    j["value"] = wire_value(value, s.decimals, text_hash(s.key));
    j["prev_value"] = wire_value(prev, s.decimals, text_hash(s.key) + 1);
    j["date"] = date.isEmpty() ? Json(nullptr) : Json(to_std(date));
    j["stale"] = s.stale;
    return j;
}

HttpResponse latest(const ServerContext::Call& call)
{
    const QDate today = macro_today();
    const std::optional<QString> keys = query_param(call.request, QStringLiteral("keys"));
    const std::optional<QString> country = query_param(call.request, QStringLiteral("country"));
    const std::optional<QString> category = query_param(call.request, QStringLiteral("category"));
    Json rows = Json::array();
    // keys takes precedence: country and category are ignored when it is present, and rows follow
    // the order of the request.
    if (keys) {
        const QStringList list = keys->split(QLatin1Char(','), Qt::SkipEmptyParts);
        // The limit counts entries before duplicates and unknown keys are dropped, so 201 repeats
        // of one key are refused.
        if (list.size() > MAX_KEYS) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("too many keys"));
        QSet<QString> seen;
        for (const QString& raw : list) {
            const QString key = raw.trimmed();
            if (seen.contains(key)) continue;
            seen.insert(key);
            // Keys the catalogue does not hold are left out.
            if (const MacroSeriesInfo* s = find_macro_series(key)) rows.push_back(latest_row(*s, today));
        }
        return json_response(rows);
    }
    for (const MacroSeriesInfo& s : macro_catalogue()) {
        if (country && s.country.compare(*country, Qt::CaseInsensitive) != 0) continue;
        if (category && s.category.compare(*category, Qt::CaseInsensitive) != 0) continue;
        rows.push_back(latest_row(s, today));
    }
    return json_response(rows);
}

HttpResponse catalogue(const ServerContext::Call&)
{
    Json rows = Json::array();
    for (const MacroSeriesInfo& s : macro_catalogue()) rows.push_back(catalogue_row(s));
    return json_response(rows);
}

// The value a year before `date`: the same period for monthly and coarser series, else
// the newest print at most a week before the date a year back.
std::optional<double> year_back(const std::vector<MacroPoint>& points, std::size_t i, const QString& frequency)
{
    const QDate target = points[i].date.addYears(-1);
    const bool exact = frequency == QLatin1String("M") || frequency == QLatin1String("Q") || frequency == QLatin1String("A");
    // The test comes before the decrement, so the unsigned index runs from i - 1 down to 0 without
    // wrapping, and i = 0 runs no iteration.
    for (std::size_t j = i; j-- > 0;) {
        const QDate d = points[j].date;
        if (exact) {
            if (d == target) return points[j].value;
            if (d < target) return std::nullopt;
        } else if (d <= target) {
            // The first date at or before the target decides. For a target of 10 March, a print of
            // 4 March is 6 days back and is used; one of 2 March is 8 days back and gives none.
            return target.daysTo(d) >= -7 ? points[j].value : std::nullopt;
        }
    }
    return std::nullopt;
}

HttpResponse observations(const ServerContext::Call& call)
{
    const QString key = call.args.value(0);
    const MacroSeriesInfo* s = find_macro_series(key);
    if (!s) return error_response(HttpStatus::NotFound, QStringLiteral("unknown series"));

    std::optional<QDate> from;
    if (const auto f = query_param(call.request, QStringLiteral("from"))) {
        const QDate d = QDate::fromString(f->left(10), Qt::ISODate);
        if (!d.isValid()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from is not an ISO date"));
        from = d;
    }
    const QString transform = query_param(call.request, QStringLiteral("transform")).value_or(QString());
    if (!transform.isEmpty() && transform != QLatin1String("yoy") && transform != QLatin1String("pop") &&
        transform != QLatin1String("rebase"))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("unknown transform"));

    // The full history is loaded even when from is given, because the transforms need the earlier
    // points to compare with.
    std::vector<MacroPoint> points = macro_observations(s->key, macro_today());
    QString unit = s->unit;
    int decimals = s->decimals;
    if (!transform.isEmpty()) {
        std::vector<MacroPoint> out;
        out.reserve(points.size());
        std::optional<double> base;
        std::optional<double> prev;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::optional<double> v = points[i].value;
            std::optional<double> r;
            if (transform == QLatin1String("yoy")) {
                const std::optional<double> b = year_back(points, i, s->frequency);
                // A rise from 200 to 205 gives (205 / 200 - 1) * 100 = 2.5. A missing or zero base
                // leaves r empty.
                if (v && b && *b != 0.0) r = (*v / *b - 1.0) * 100.0;
            } else if (transform == QLatin1String("pop")) {
                if (v && prev && *prev != 0.0) r = (*v / *prev - 1.0) * 100.0;
                // prev moves on only with a value, so after a gap the change is measured from the
                // last print before it.
                if (v) prev = v;
            } else {
                // The base is the first nonzero value of the whole history, not the first after
                // from. Values of 50 and then 60 give 100 and 120.
                if (v && !base && *v != 0.0) base = v;
                if (v && base) r = *v / *base * 100.0;
            }
            // yoy and pop have no value before their first comparison point.
            if (!r && transform != QLatin1String("rebase") && v) continue;
            // A point whose source value is missing is still kept, so gaps in the series stay
            // visible as null.
            out.push_back({points[i].date, r});
        }
        points = std::move(out);
        unit = transform == QLatin1String("yoy")   ? QStringLiteral("% y/y")
               : transform == QLatin1String("pop") ? QStringLiteral("% p/p")
                                                   : QStringLiteral("index");
        decimals = 3;
    }

    Json list = Json::array();
    const std::uint32_t salt = text_hash(s->key);
    std::uint32_t n = 0;
    for (const MacroPoint& p : points) {
        // Counted before the from filter, so a date keeps its text or number form whichever from
        // is asked for.
        ++n;
        if (from && p.date < *from) continue;
        Json o = Json::object();
        o["date"] = to_std(p.date.toString(Qt::ISODate));
        std::optional<double> v = p.value;
        if (v) {
            // Rounding first makes the number form carry the same places as the text form: 2.34567
            // at 3 decimals is 2.346 in both.
            const double scale = std::pow(10.0, decimals);
            v = std::round(*v * scale) / scale;
        }
        o["value"] = wire_value(v, decimals, salt + n);
        list.push_back(std::move(o));
    }
    Json body = Json::object();
    body["key"] = to_std(s->key);
    body["unit"] = to_std(unit);
    body["observations"] = std::move(list);
    return json_response(body);
}

}  // namespace

namespace {

void register_macro_routes(ServerContext& ctx)
{
    using Method = HttpMethod;
    ctx.route(Method::Get, QStringLiteral("/v1/macro/series"), ServerContext::Access::Bearer, catalogue);
    ctx.route(Method::Get, QStringLiteral("/v1/macro/latest"), ServerContext::Access::Bearer, latest);
    ctx.route(Method::Get, QStringLiteral("/v1/macro/series/<arg>/observations"), ServerContext::Access::Bearer,
              observations);
}

const RouteRegistrar registrar("macro", register_macro_routes);

}  // namespace
