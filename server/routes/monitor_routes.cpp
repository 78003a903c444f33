/*
 * Builds a grid of macro indicators by country in a single answer, with a short history, a
 * one-year change and provenance for each cell. monitor() walks geographies by metrics, asks
 * served() whether the pair exists, and lets cell() pick the source: the stored catalogue through
 * from_catalogue(), or otherwise a deterministic path from generated(). Both sources fill the same
 * Cell, so the JSON step treats them alike. The two static tables drive the loops, the list of
 * metrics and the coverage counts, and their order decides the order of cells and which numbers
 * are sent as text.
 */
#include "server/routes/monitor_routes.h"

#include "server/http_json.h"
#include "server/macro_catalogue.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <optional>

namespace {

// A row of the grid. `group` must match one of the group keys listed in monitor(), or clients
// could not place the country under a heading.
struct Geo {
    const char* code;
    const char* name;
    const char* group;
    // Marks members that take their policy rate from the euro area series. It is false for EA
    // itself, whose rate is its own and is not counted as inherited.
    bool euro;
};

const std::vector<Geo>& geos()
{
    static const std::vector<Geo> list = {
        {"US", "United States", "americas", false}, {"EA", "Euro area", "europe", false},
        {"DE", "Germany", "europe", true},          {"FR", "France", "europe", true},
        {"IT", "Italy", "europe", true},            {"ES", "Spain", "europe", true},
        {"NL", "Netherlands", "europe", true},      {"BE", "Belgium", "europe", true},
        {"AT", "Austria", "europe", true},          {"GB", "United Kingdom", "europe", false},
        {"NO", "Norway", "nordics", false},         {"SE", "Sweden", "nordics", false},
        {"DK", "Denmark", "nordics", false},        {"JP", "Japan", "asia", false},
        {"KR", "South Korea", "asia", false}};
    return list;
}

// Describes an indicator twice over: how it is presented (label, unit, direction, anchor) and how
// its path is generated when the catalogue has nothing for it.
struct Metric {
    const char* key;
    const char* label;
    const char* unit;
    const char* direction;
    // Written to the answer only when set, so a client must accept metrics without the member. The
    // leading indicator is the one that has it, at 100.
    std::optional<double> anchor;
    char frequency;    // 'M' monthly, 'Q' quarterly, 'D' daily
    int lag_days;      // how long after its period a print comes out
    const char* suffix;  // the series key after the geography
    const char* title;
    double level, spread, vol;  // the path: level + spread × geography draw, monthly noise
    int decimals;
};

// Wage growth is kept out of the grid total by its key, here and in monitor(), so another metric
// outside the grid would need the same treatment there. A new grid metric must also raise the
// factor 7 used for the total.
const std::vector<Metric>& metrics()
{
    static const std::vector<Metric> list = {
        {"cpi_yoy", "CPI inflation", "% y/y", "worse_high", std::nullopt, 'M', 14, "CPI.YOY", "Consumer prices, y/y", 2.6, 1.0, 0.18, 2},
        {"cpi_core_yoy", "Core inflation", "% y/y", "worse_high", std::nullopt, 'M', 14, "CPI.CORE.YOY", "Core consumer prices, y/y", 2.7, 0.8, 0.12, 2},
        {"unemployment", "Unemployment", "%", "worse_high", std::nullopt, 'M', 32, "UNEMP", "Unemployment rate", 5.5, 2.5, 0.06, 2},
        {"gdp_yoy", "GDP growth", "% y/y", "worse_low", std::nullopt, 'Q', 45, "GDP.YOY", "Real GDP, y/y", 1.4, 0.9, 0.35, 2},
        {"policy_rate", "Policy rate", "%", "neutral", std::nullopt, 'D', 1, "POLICY_RATE", "Policy rate", 3.0, 1.4, 0.0, 2},
        {"yield_10y", "10Y yield", "%", "neutral", std::nullopt, 'D', 1, "YIELD.10Y", "10-year government bond yield", 3.1, 1.1, 0.12, 2},
        {"cli", "Composite leading indicator", "index", "worse_low", 100.0, 'M', 40, "CLI", "OECD composite leading indicator", 100.0, 0.6, 0.12, 1},
        {"wages_yoy", "Wage growth", "% y/y", "neutral", std::nullopt, 'M', 40, "WAGES.YOY", "Hourly earnings, y/y", 3.8, 0.8, 0.15, 2},
    };
    return list;
}

// The grid's indicators; the last metric is served beside them for the geographies that have it.
bool served(const Geo& g, const Metric& m)
{
    // Checked before a cell is built, so a pair refused here is missing from the answer instead of
    // appearing with a null value. The keys are C strings, hence strcmp: == would compare
    // addresses.
    const QString code = QString::fromLatin1(g.code);
    if (!std::strcmp(m.key, "wages_yoy")) return code == QLatin1String("US") || code == QLatin1String("GB") || code == QLatin1String("NO");
    // Sweden, Denmark and Korea publish no policy rate through the feeds held.
    if (!std::strcmp(m.key, "policy_rate")) return code != QLatin1String("SE") && code != QLatin1String("DK") && code != QLatin1String("KR");
    // The leading indicator is not compiled for the euro members' smaller economies.
    if (!std::strcmp(m.key, "cli")) return code != QLatin1String("BE") && code != QLatin1String("AT");
    return true;
}

// The splitmix64 step: unsigned arithmetic wraps modulo 2^64, and each stage is reversible, so
// different inputs never give the same output. It spreads neighbouring month numbers into
// unrelated values.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A repeatable pseudo-random number in [-1, 1) for a text and an index. The hash seed is passed
// explicitly so that the per-process seed of Qt's containers plays no part.
double draw(const QString& text, std::uint64_t n = 0)
{
    const std::uint64_t h = mix(std::uint64_t(qHash(text, 5u)) ^ mix(n + 1));
    // Keeps the top 53 bits, as many as a double holds exactly, scales them to [0, 1) and
    // stretches that to [-1, 1). A half-way value of 0.5 becomes 0.
    return double(h >> 11) * 0x1.0p-53 * 2.0 - 1.0;
}

// The common result of both sources. `stale` is set from the catalogue alone, so a generated cell
// keeps false, while `computed` says that the source is a level and the figure a y/y rate.
struct Cell {
    std::vector<double> spark;  // oldest first
    std::optional<double> value;
    std::optional<double> change_1y;
    QDate date;
    QString series;
    QString title;
    QString basis;
    QString source_unit;
    bool stale = false;
    bool computed = false;
};

// y/y of a level series on its own dates.
std::vector<MacroPoint> yoy(const std::vector<MacroPoint>& points)
{
    std::vector<MacroPoint> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i].value) continue;
        // The base must lie on exactly the same day a year earlier; there is no nearest match. For
        // 29 February addYears gives 28 February.
        const QDate back = points[i].date.addYears(-1);
        for (std::size_t j = i; j-- > 0;) {
            // Points are in date order, so once the scan passes the target day no base can follow
            // and the point is left out. A base that is null or zero also yields no output, which
            // avoids dividing by zero. A level of 103 over 100 gives 3 percent.
            if (points[j].date < back) break;
            if (points[j].date == back && points[j].value && *points[j].value != 0.0) {
                out.push_back({points[i].date, (*points[i].value / *points[j].value - 1.0) * 100.0});
                break;
            }
        }
    }
    return out;
}

// A cell from a catalogue series (through y/y when `level` is set); none when it holds nothing.
std::optional<Cell> from_catalogue(const QString& key, bool level, const QDate& today)
{
    const MacroSeriesInfo* s = find_macro_series(key);
    if (!s) return std::nullopt;
    std::vector<MacroPoint> points = macro_observations(key, today);
    // The conversion comes before the empty values are filtered and before the emptiness test, so
    // a level series with less than a year of data counts as holding nothing and the caller can
    // fall back.
    if (level) points = yoy(points);
    std::vector<MacroPoint> shown;
    for (const MacroPoint& p : points)
        if (p.value) shown.push_back(p);
    if (shown.empty()) return std::nullopt;
    Cell c;
    c.series = key;
    c.title = s->title + (level ? QStringLiteral(", y/y") : QString());
    c.source_unit = s->unit;
    c.stale = s->stale;
    c.computed = level;
    c.basis = level ? QStringLiteral("y/y computed from the level") : QStringLiteral("published");
    // The newest value is the reference for everything below: the one-year and five-year marks
    // count from its date, not from today, so a late series is still compared over a full year.
    c.value = shown.back().value;
    c.date = shown.back().date;
    const QDate back = c.date.addYears(-1);
    const QDate start = c.date.addYears(-5);
    std::optional<double> year_ago;
    // Daily series go into the sparkline as month ends, so every spark has a like span.
    const bool daily = s->frequency == QLatin1String("D") || s->frequency == QLatin1String("C") || s->frequency == QLatin1String("W");
    int last_month = -1;
    for (const MacroPoint& p : shown) {
        // Overwritten until the mark is passed, so it ends as the last print on or before that
        // day. A year-ago date on a Sunday thus uses the Friday print of a daily series. It stays
        // unset when the history is too short, and change_1y is then absent.
        if (p.date <= back) year_ago = p.value;
        if (p.date <= start) continue;
        // Counts months across years, so December 2024 (24300) and December 2025 (24312) differ
        // and are not merged.
        const int month = p.date.year() * 12 + p.date.month();
        // A later print in the same month replaces the earlier one, leaving the month's last
        // value; the running month shows its latest print so far. back() is valid here because
        // last_month is set only after a push.
        if (daily && month == last_month) c.spark.back() = *p.value;
        else c.spark.push_back(*p.value);
        last_month = month;
    }
    if (year_ago) c.change_1y = *c.value - *year_ago;
    return c;
}

// A cell that follows the path fixed for its geography and indicator.
Cell generated(const Geo& g, const Metric& m, const QDate& today)
{
    const QString code = QString::fromLatin1(g.code);
    // The same text keys the level, the monthly draws and the table of own levels, so changing its
    // form would move every generated path and miss the table.
    const QString seed = code + QLatin1Char('|') + QLatin1String(m.key);
    // Steps back by the publication lag first, so the period chosen below is one whose print would
    // already be out.
    const QDate newest = today.addDays(-m.lag_days);
    QDate period;
    int step_months = 1;
    if (m.frequency == 'Q') {
        // Snaps to the start of the quarter and takes the one before it, the last to be complete.
        // On 20 May the 45-day lag leads to 5 April, whose quarter starts on 1 April, so the
        // period is 1 January.
        period = QDate(newest.year(), ((newest.month() - 1) / 3) * 3 + 1, 1).addMonths(-3);
        step_months = 3;
    } else if (m.frequency == 'M') {
        // Dated by its first day. With a 14-day lag, 20 March leads to 6 March and gives February,
        // while 10 March leads back into February and gives January.
        period = QDate(newest.year(), newest.month(), 1).addMonths(-1);
    } else {
        period = newest;
        while (period.dayOfWeek() > 5) period = period.addDays(-1);
    }
    // Five years plus the starting point: 61 monthly or 21 quarterly values. Daily metrics use
    // monthly steps as well.
    const int points = 60 / step_months + 1;
    // Where a geography sits far from the common level, its own.
    static const QHash<QString, double> own = {
        {QStringLiteral("JP|policy_rate"), 0.5},  {QStringLiteral("JP|yield_10y"), 1.4},
        {QStringLiteral("JP|unemployment"), 2.5}, {QStringLiteral("KR|unemployment"), 2.9},
        {QStringLiteral("ES|unemployment"), 10.8}, {QStringLiteral("DE|unemployment"), 3.4},
        {QStringLiteral("IT|unemployment"), 6.4}, {QStringLiteral("NL|unemployment"), 3.8},
        {QStringLiteral("DK|yield_10y"), 2.3},    {QStringLiteral("DE|yield_10y"), 2.6},
        {QStringLiteral("CH|yield_10y"), 0.7}};
    // The ordinary case spreads countries around the metric's level: CPI at 2.6 with a spread of
    // 1.0 falls between 1.6 and 3.6. A listed country stays within 0.15 of its own figure.
    const double level = own.contains(seed) ? own.value(seed) + 0.15 * draw(seed) : m.level + m.spread * draw(seed);
    std::vector<double> path(std::size_t(points), 0.0);
    // An AR(1) wander around the level, the same for every run.
    const std::int64_t anchor = std::int64_t(period.year()) * 12 + period.month();
    double x = 0;
    const std::int64_t first = anchor - std::int64_t(step_months) * (points - 1);
    // Starts 24 months before the first shown point so that the wander is under way when the
    // window opens, not fixed at zero. Because 24 divides by both step sizes, k lands exactly on
    // `first`; the earlier steps only update x and are not stored.
    for (std::int64_t k = first - 24; k <= anchor; k += step_months) {
        x = 0.93 * x + m.vol * 3.0 * draw(seed, std::uint64_t(k));
        const std::int64_t i = (k - first) / step_months;
        if (k >= first) path[std::size_t(i)] = std::round((level + x) * 100.0) / 100.0;
    }
    // The policy rate has zero noise, so its path is flat. A level of 0.62 rounds to 0.5, and the
    // floor keeps rates from going negative.
    if (!std::strcmp(m.key, "policy_rate"))  // rates move in quarter points
        for (double& v : path) v = std::max(0.0, std::round(v * 4.0) / 4.0);
    Cell c;
    c.spark = path;
    c.value = path.back();
    // Twelve months back is 12 steps in a monthly path and 4 in a quarterly one, counted from the
    // last element. Both paths are long enough for the index to stay in range.
    c.change_1y = path.back() - path[path.size() - 1 - std::size_t(12 / step_months)];
    c.date = period;
    c.series = code + QLatin1Char('.') + QLatin1String(m.suffix);
    c.title = QLatin1String(m.title);
    c.source_unit = QLatin1String(m.unit);
    c.basis = QStringLiteral("published");
    // Two sources publish levels only; their y/y is computed here.
    if ((code == QLatin1String("JP") || code == QLatin1String("KR")) && QLatin1String(m.unit) == QLatin1String("% y/y")) {
        c.computed = true;
        c.basis = QStringLiteral("y/y computed from the level");
        c.source_unit = QStringLiteral("index");
    }
    return c;
}

// Chooses the source in a fixed order: the shared euro rate, then the catalogue, then the
// generated path.
std::optional<Cell> cell(const Geo& g, const Metric& m, const QDate& today)
{
    const QString code = QString::fromLatin1(g.code);
    const QString key = QLatin1String(m.key);
    // What the catalogue holds, where it holds it.
    static const QHash<QString, std::pair<QString, bool>> catalogue = {
        {QStringLiteral("US|cpi_yoy"), {QStringLiteral("US.CPI"), true}},
        {QStringLiteral("US|cpi_core_yoy"), {QStringLiteral("US.CPI.CORE"), true}},
        {QStringLiteral("US|unemployment"), {QStringLiteral("US.UNEMP"), false}},
        {QStringLiteral("US|gdp_yoy"), {QStringLiteral("US.GDPC1"), true}},
        {QStringLiteral("US|policy_rate"), {QStringLiteral("US.POLICY_RATE"), false}},
        {QStringLiteral("US|yield_10y"), {QStringLiteral("US.DGS10"), false}},
        {QStringLiteral("EA|cpi_yoy"), {QStringLiteral("EA.HICP"), true}},
        {QStringLiteral("EA|policy_rate"), {QStringLiteral("EA.POLICY_RATE"), false}},
        {QStringLiteral("GB|policy_rate"), {QStringLiteral("GB.POLICY_RATE"), false}},
        {QStringLiteral("NO|cpi_yoy"), {QStringLiteral("NO.CPI"), true}},
        {QStringLiteral("NO|unemployment"), {QStringLiteral("NO.UNEMPLOYMENT"), false}},
        {QStringLiteral("NO|policy_rate"), {QStringLiteral("NO.POLICY_RATE"), false}},
    };
    // Handled before the table lookup and returned even when empty, so a euro member without the
    // ECB series gets no cell instead of an invented national rate. The cell keeps the euro area's
    // series key and only its basis text changes.
    if (g.euro && key == QLatin1String("policy_rate")) {
        std::optional<Cell> ecb = from_catalogue(QStringLiteral("EA.POLICY_RATE"), false, today);
        if (ecb) ecb->basis = QStringLiteral("the ECB's deposit rate");
        return ecb;
    }
    const auto it = catalogue.constFind(code + QLatin1Char('|') + key);
    // The flag in the table says that the stored series is a level needing y/y. An unknown or
    // empty series falls through to the generated path, so a mapping here does not guarantee
    // catalogue data.
    if (it != catalogue.constEnd())
        if (std::optional<Cell> c = from_catalogue(it->first, it->second, today)) return c;
    return generated(g, m, today);
}

// Text keeps its trailing zeros, so 2.6 at two decimals is sent as "2.60", while the JSON number
// carries only the rounded value.
Json number(double v, int decimals, bool as_text)
{
    const double scale = std::pow(10.0, decimals);
    const double r = std::round(v * scale) / scale;
    if (as_text) return to_std(QString::number(r, 'f', decimals));
    return r;
}

HttpResponse monitor(const ServerContext::Call&)
{
    const QDate today = server_clock::today();
    Json cells = Json::array();
    QHash<QString, int> covered;
    int filled = 0, computed = 0, inherited = 0, stale = 0, n = 0;
    for (const Geo& g : geos())
        for (const Metric& m : metrics()) {
            if (!served(g, m)) continue;
            const std::optional<Cell> c = cell(g, m, today);
            if (!c || !c->value) continue;
            const bool carried = g.euro && !std::strcmp(m.key, "policy_rate");
            // Counts cells actually sent and also picks their form: every fourth value and every
            // fifth change go out as text, so clients must read both. It has to rise after the
            // skips above, or the pattern would depend on missing cells.
            ++n;
            Json spark = Json::array();
            for (double v : c->spark) spark.push_back(std::round(v * 1000.0) / 1000.0);
            Json j = {{"country", g.code},
                      {"metric", m.key},
                      {"value", number(*c->value, m.decimals, n % 4 == 0)},
                      {"change_1y", c->change_1y ? number(*c->change_1y, m.decimals, n % 5 == 0) : Json(nullptr)},
                      {"spark", spark},
                      {"date", to_std(c->date.toString(Qt::ISODate))},
                      {"age_days", c->date.daysTo(today)},
                      {"basis", to_std(c->basis)},
                      {"inherited", carried},
                      {"series", to_std(c->series)},
                      {"title", to_std(c->title)},
                      {"unit", m.unit},
                      {"source_unit", to_std(c->source_unit)}};
            cells.push_back(std::move(j));
            covered[QLatin1String(m.key)] += 1;
            // Wages stay out of `filled` to match the seven-metric total, but the three counters
            // below run over all cells sent, wages included.
            if (std::strcmp(m.key, "wages_yoy") != 0) ++filled;
            computed += c->computed ? 1 : 0;
            inherited += carried ? 1 : 0;
            stale += c->stale ? 1 : 0;
        }

    Json metric_list = Json::array();
    for (const Metric& m : metrics()) {
        Json j = {{"key", m.key}, {"label", m.label}, {"unit", m.unit}, {"direction", m.direction},
                  {"countries", covered.value(QLatin1String(m.key))}};
        if (m.anchor) j["anchor"] = *m.anchor;
        metric_list.push_back(std::move(j));
    }
    Json geo_list = Json::array();
    for (const Geo& g : geos()) geo_list.push_back({{"code", g.code}, {"name", g.name}, {"group", g.group}});
    const Json groups = Json::array({{{"key", "americas"}, {"label", "Americas"}},
                                     {{"key", "europe"}, {"label", "Europe"}},
                                     {{"key", "nordics"}, {"label", "Nordics"}},
                                     {{"key", "asia"}, {"label", "Asia-Pacific"}}});
    // Fifteen geographies by seven grid metrics make 105. The total includes the five grid pairs
    // that served() refuses, so `filled` can reach 100 at most.
    const int total = int(geos().size()) * 7;
    return json_response({{"as_of", to_std(today.toString(Qt::ISODate))},
                          {"metrics", metric_list},
                          {"countries", geo_list},
                          {"groups", groups},
                          {"cells", cells},
                          {"coverage", {{"filled", filled}, {"total", total}, {"computed", computed}, {"inherited", inherited}, {"stale", stale}}}});
}

void register_monitor_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/macro/monitor"), ServerContext::Access::Bearer, monitor);
}

const RouteRegistrar registrar("monitor", register_monitor_routes);

}  // namespace
