// The weather category in the payload fuzz harness: the forecast's stamps, sun cells, day
// bands and nowcast steps, the search hit lines, the board's groups and extremes, and the
// radar list's frame addresses, over any answer.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/weather/weather_text.cpp
#include "fuzz/reader_checks.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/wire.h"
#include "functions/weather/weather_text.h"

namespace {

using namespace reader_checks;
using namespace functions::weather;

void check_text(const QString& text)
{
    if (text.isEmpty()) finding();  // every cell prints a value or "—"
}

void check_forecast(const Json& answer)
{
    const Json& current = wire::object_or_empty(answer, "current");
    if (const Json* ts = wire::member(current, "ts")) (void)stamp_text(*ts, QStringLiteral("%a %d %b %H:%M"));
    check_text(sky_text(wire::number(current, "weather_code")));
    check_text(compass(wire::number(current, "wind_direction_deg")));
    std::vector<const Json*> hours;
    for (const Json& h : wire::list(answer, "hourly")) {
        hours.push_back(&h);
        if (const Json* ts = wire::member(h, "ts")) {
            const std::optional<Stamp> s = parse_ts(*ts);
            if (s && (!s->date.isValid() || !s->time.isValid())) finding();
            check_text(stamp_text(*ts, QStringLiteral("%a %H:%M"), 3600));
        }
        check_text(fmt1(wire::number(h, "temperature")));
        check_text(fmt_pct0(wire::number(h, "humidity_pct")));
    }
    if (const std::optional<QString> stat = day_band_stat(hours); stat && stat->isEmpty()) finding();
    const Json& days = wire::list(answer, "days");
    if (!days.empty())
        for (const QString& cell : sun_cells(days[0])) check_text(cell);
    const Json& steps = wire::list(answer, "minutely");
    const double seconds = step_seconds(steps);
    if (!(seconds > 0) || !std::isfinite(seconds)) finding();
    for (const Json& step : steps) check(step_rate(step, seconds));
}

void check_lists(const Json& answer)
{
    for (const Json& hit : wire::list(answer, "results")) check_text(hit_label(hit));
    const Json& locations = wire::list(answer, "locations");
    std::size_t grouped = 0;
    for (const auto& [group, entries] : by_group(locations)) {
        check_text(group);
        grouped += entries.size();
    }
    if (grouped != locations.size()) finding();
    const ExtremeCells warm = extreme_cells(locations, "temp_max", QStringLiteral("°C"), true);
    check_text(warm.where);
    check_text(warm.value);
    check_text(anomaly_cells(locations, false).value);
    for (const Json& l : locations) check_text(fmt_clock(wire::number(l, "utc_offset_seconds"), QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())));
}

void check_radar(const Json& answer)
{
    for (const Json& f : wire::list(wire::object_or_empty(answer, "radar"), "frames")) {
        const QString url = wire::text_or_empty(f, "url");
        // Whatever is let through stays on the server's own address.
        if (frame_path_allowed(url) && (!url.startsWith(QLatin1Char('/')) || url.startsWith(QLatin1String("//")) ||
                                        url.contains(QLatin1Char('\\')) || url.contains(QLatin1String(".."))))
            finding();
    }
}

void run(const Json& answer)
{
    check_radar(answer);
    check_forecast(answer);
    check_lists(answer);
}

const Registrar registrar("weather", run);

}  // namespace
