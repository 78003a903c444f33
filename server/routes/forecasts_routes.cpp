/*
 * Builds macro forecast editions on request and serves them, with a catalogue of countries and
 * indicators, on two bearer-protected GET routes. No forecast is stored: a request lists the
 * editions already published on the server's date, then computes one value for each target year.
 * That value starts from the catalogue's yearly average, or from a hash-based draw around the
 * country's long-run level when there is none. Since the draws depend only on the request's texts,
 * repeated requests agree for as long as the catalogue data and the date do.
 */
#include "server/routes/forecasts_routes.h"

#include "server/http_json.h"
#include "server/macro_catalogue.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QDate>
#include <QHash>

#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// The code is matched against the upper-cased query parameter and also prefixes the catalogue keys
// in realized(), so it has to be upper case and spelt as the catalogue spells it.
struct Country {
    const char* code;
    const char* name;
    double growth, inflation, unemployment;  // the long-run levels the editions forecast around
};

const std::vector<Country>& countries()
{
    static const std::vector<Country> list = {
        {"US", "United States", 2.1, 2.6, 4.2}, {"EA", "Euro area", 1.1, 2.2, 6.4}, {"DE", "Germany", 0.8, 2.3, 3.3},
        {"GB", "United Kingdom", 1.2, 2.8, 4.4}, {"JP", "Japan", 0.7, 1.9, 2.5},   {"CA", "Canada", 1.6, 2.4, 6.3},
        {"NO", "Norway", 1.5, 2.9, 4.2},         {"SE", "Sweden", 1.6, 2.1, 8.2}};
    return list;
}

// A new indicator needs more than a row here: forecasts() picks its long-run level and swing by
// key and treats an unknown one as unemployment, and realized() finds outcomes only for the keys
// it names.
struct Indicator {
    const char* key;
    const char* title;
    const char* unit;
};

const std::vector<Indicator>& indicators()
{
    static const std::vector<Indicator> list = {{"GDP.GROWTH", "Real GDP growth", "% y/y"},
                                                {"CPI.YOY", "Consumer price inflation", "% y/y"},
                                                {"UNEMP", "Unemployment rate", "% of labour force"}};
    return list;
}

struct Edition {
    QString source;
    QString vintage;  // "2026-04"
    QString label;    // "IMF WEO Apr 2026"
    QDate published;
};

// Every edition published by `today` from three years back (of one source, unless empty),
// each source's oldest first.
std::vector<Edition> editions(const QDate& today, const QString& source)
{
    static const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<Edition> out;
    const struct {
        const char* source;
        const char* label;
        int months[2];
    } sources[] = {{"imf", "IMF WEO", {4, 10}}, {"oecd", "OECD EO", {6, 12}}};
    for (const auto& s : sources) {
        if (!source.isEmpty() && source != QLatin1String(s.source)) continue;
        for (int year = today.year() - 3; year <= today.year(); ++year)
            for (int month : s.months) {
                // Every edition is dated the 15th of its month and appears from that day on. On 10
                // May 2026 the April 2026 edition is listed, while June 2026 is still skipped.
                const QDate published(year, month, 15);
                if (published > today) continue;
                out.push_back({QString::fromLatin1(s.source), QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0')),
                               QStringLiteral("%1 %2 %3").arg(QLatin1String(s.label), QLatin1String(MONTHS[month - 1])).arg(year),
                               published});
            }
    }
    return out;
}

// Scrambles all 64 bits, so that seeds differing in one character, such as two neighbouring years,
// give unrelated draws.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A fixed draw in -1 … 1 for a text.
double draw(const QString& text)
{
    // The explicit hash seed keeps Qt's per-process random seed out of the result; without it the
    // forecasts would change at each restart.
    const std::uint64_t h = mix(std::uint64_t(qHash(text, 11u)));
    // The top 53 bits fill a double's precision exactly: scaled by 2^-53 they lie in 0 to just
    // under 1, then are stretched to -1 up to just under 1.
    return double(h >> 11) * 0x1.0p-53 * 2.0 - 1.0;
}

// The catalogue's yearly average of a realized series, when it holds one for the year.
std::optional<double> realized(const QString& country, const QString& indicator, int year, const QDate& today)
{
    QString key;
    bool yoy = false;
    if (indicator == QLatin1String("UNEMP")) key = country == QLatin1String("NO") ? QStringLiteral("NO.UNEMPLOYMENT") : country + QStringLiteral(".UNEMP");
    else if (indicator == QLatin1String("CPI.YOY")) {
        // The catalogue holds a price index here, so each month has to be turned into a change on
        // the year before averaging.
        key = country + QStringLiteral(".CPI");
        yoy = true;
    } else return std::nullopt;
    // GDP growth has already returned empty above, so its outcomes always come from the draw in
    // forecasts().
    if (!find_macro_series(key)) return std::nullopt;
    const std::vector<MacroPoint> points = macro_observations(key, today);
    double sum = 0, n = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].date.year() != year || !points[i].value) continue;
        if (!yoy) {
            sum += *points[i].value;
            ++n;
            continue;
        }
        // The base is the point dated exactly one year earlier: 103 against 100 adds 3.0. A point
        // without a usable base is left out of both sum and count.
        const QDate back = points[i].date.addYears(-1);
        // Searches backwards and stops at the first date before the base day, which relies on the
        // points being in ascending date order.
        for (std::size_t j = i; j-- > 0;)
            if (points[j].date == back && points[j].value && *points[j].value != 0.0) {
                sum += (*points[i].value / *points[j].value - 1.0) * 100.0;
                ++n;
                break;
            } else if (points[j].date < back) break;
    }
    if (n < 6) return std::nullopt;  // a year seen only in part is no outcome yet
    return sum / n;
}

// Rounds to two decimals in either form, but only the text keeps trailing zeros: 2.5 goes out as
// 2.5 or as "2.50".
Json wire_number(double v, bool as_text)
{
    const double r = std::round(v * 100.0) / 100.0;
    if (as_text) return to_std(QString::number(r, 'f', 2));
    return r;
}

HttpResponse catalog(const ServerContext::Call&)
{
    Json c = Json::array();
    for (const Country& country : countries()) c.push_back({{"key", country.code}, {"name", country.name}});
    Json i = Json::array();
    for (const Indicator& ind : indicators()) i.push_back({{"key", ind.key}, {"title", ind.title}, {"unit", ind.unit}});
    return json_response({{"countries", c}, {"indicators", i}});
}

HttpResponse forecasts(const ServerContext::Call& call)
{
    // A missing country or indicator becomes an empty text, matches nothing and ends in a 404. The
    // source is compared as typed, so "IMF" gets the 422.
    const QString country = query_param(call.request, QStringLiteral("country")).value_or(QString()).toUpper();
    const QString indicator = query_param(call.request, QStringLiteral("indicator")).value_or(QString()).toUpper();
    const QString source = query_param(call.request, QStringLiteral("source")).value_or(QString());
    if (!source.isEmpty() && source != QLatin1String("imf") && source != QLatin1String("oecd"))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("source is imf or oecd"));
    const Country* c = nullptr;
    for (const Country& x : countries())
        if (country == QLatin1String(x.code)) c = &x;
    const Indicator* ind = nullptr;
    for (const Indicator& x : indicators())
        if (indicator == QLatin1String(x.key)) ind = &x;
    if (!c) return error_response(HttpStatus::NotFound, QStringLiteral("no forecasts for country"));
    if (!ind) return error_response(HttpStatus::NotFound, QStringLiteral("unknown indicator"));

    const QDate today = server_clock::today();
    // The final branch can only mean UNEMP, because an unknown indicator has already been refused.
    const double base = indicator == QLatin1String("GDP.GROWTH") ? c->growth
                        : indicator == QLatin1String("CPI.YOY")  ? c->inflation
                                                                 : c->unemployment;
    const double swing = indicator == QLatin1String("UNEMP") ? 0.6 : 1.0;
    Json vintages = Json::array();
    // Runs on across editions, so every third value of the whole response is sent as text,
    // wherever it falls within its edition.
    std::uint32_t n = 0;
    for (const Edition& e : editions(today, source)) {
        Json values = Json::array();
        const int first = e.published.year() - 1;
        const int last = e.published.year() + (e.source == QLatin1String("imf") ? 2 : 1);
        for (int year = first; year <= last; ++year) {
            // Holds neither source nor vintage, so all editions centre on the same outcome for a
            // year; the draw for the miss adds both, which sets the editions apart.
            const QString seed = QStringLiteral("%1|%2|%3").arg(country, indicator).arg(year);
            // Where the year lands: the outcome when the catalogue knows it, else a path of
            // its own; an edition misses it by more the further ahead it looks.
            const double outcome = realized(country, indicator, year, today).value_or(base + swing * draw(seed));
            // Years from publication to the end of the target year. For an April 2026 edition,
            // 2025 gives -0.25, 2026 gives 0.75 and 2028 gives 2.75.
            const double ahead = double(year - e.published.year()) + 1.0 - (e.published.month() - 1) / 12.0;
            const double miss = 0.35 * swing * std::max(0.0, ahead) * draw(seed + e.source + e.vintage);
            // Far years lean back toward the long-run level.
            const double pull = std::min(1.0, std::max(0.0, ahead - 0.5) / 2.5);
            const double value = (1.0 - pull) * outcome + pull * base + miss;
            ++n;
            Json v = {{"target_year", year}, {"value", wire_number(value, n % 3 == 0)}, {"is_estimate", year < e.published.year()}};
            values.push_back(std::move(v));
        }
        vintages.push_back({{"source", to_std(e.source)}, {"vintage", to_std(e.vintage)}, {"label", to_std(e.label)},
                            {"published", to_std(e.published.toString(Qt::ISODate))}, {"values", values}});
    }
    return json_response({{"country", to_std(country)}, {"indicator", to_std(indicator)}, {"unit", ind->unit}, {"vintages", vintages}});
}

void register_forecasts_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/macro/forecasts/catalog"), ServerContext::Access::Bearer, catalog);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/macro/forecasts"), ServerContext::Access::Bearer, forecasts);
}

// Constructed with the program's static objects, which is how the routes get registered without a
// call from here.
const RouteRegistrar registrar("forecasts", register_forecasts_routes);

}  // namespace
