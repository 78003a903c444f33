#include "functions/weather/climate_model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <map>

#include "core/formatters.h"
#include "core/wire.h"
#include "payloads/climate_archive.h"

namespace functions::weather {

namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

// Whether a member is there but not text: a server fault, not a missing value.
bool wrong_text(const Json& parent, const char* key)
{
    const Json* v = wire::member(parent, key);
    return v && !v->is_null() && !v->is_string();
}

// (year, sum or mean) of a field for each calendar year with enough readable days; a year
// short of them (the current one, a half-backfilled one) is left out, not scaled up.
std::vector<std::pair<int, double>> annual_figures(const std::vector<std::optional<int>>& years,
                                                   const std::vector<double>& values, bool sum)
{
    std::map<int, std::pair<int, double>> per_year;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!years[i] || std::isnan(values[i])) continue;
        auto& [n, total] = per_year[*years[i]];
        ++n;
        total += values[i];
    }
    std::vector<std::pair<int, double>> out;
    for (const auto& [year, nt] : per_year)
        if (nt.first >= climate::MIN_YEAR_DAYS) out.emplace_back(year, sum ? nt.second : nt.second / nt.first);
    return out;
}

}  // namespace

const std::vector<ClimateMetric>& climate_metrics()
{
    static const std::vector<ClimateMetric> table{
        {QStringLiteral("Temperature °C"), {{F_TEMP_MAX, "Tmax"}, {F_TEMP_MEAN, "Tmean"}, {F_TEMP_MIN, "Tmin"}}, F_TEMP_MEAN, false},
        {QStringLiteral("Precipitation mm"), {{F_PRECIP, "Precip"}}, F_PRECIP, true},
        {QStringLiteral("Snowfall cm"), {{F_SNOW, "Snow"}}, F_SNOW, true},
        {QStringLiteral("Wind km/h"), {{F_WIND_MAX, "Wind max"}, {F_GUSTS_MAX, "Gusts"}}, F_WIND_MAX, false},
        {QStringLiteral("Radiation MJ/m²"), {{F_RADIATION, "Shortwave"}}, F_RADIATION, false},
    };
    return table;
}

const ClimateMetric& climate_metric(const QString& label)
{
    for (const ClimateMetric& m : climate_metrics())
        if (m.label == label) return m;
    return climate_metrics().front();
}

ClimateRead read_climate_archive(const QByteArray& body)
{
    ClimateRead read;
    const Json answer = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (answer.is_discarded() && !body.isEmpty()) {
        read.outcome = ClimateRead::Outcome::InvalidJson;
        return read;
    }
    const Json& rows = wire::list(answer, "observations");
    if (!answer.is_object() || std::any_of(rows.begin(), rows.end(), [](const Json& r) { return wrong_text(r, "date"); })) {
        read.outcome = ClimateRead::Outcome::Malformed;
        return read;
    }

    auto model = std::make_shared<ClimateModel>();
    model->key = wire::text_or_empty(wire::object_or_empty(answer, "location"), "key");
    const std::size_t n = rows.size();
    model->dates.reserve(n);
    for (auto& column : model->values) column.reserve(n);
    std::vector<double> x;
    std::vector<std::optional<int>> years;
    x.reserve(n);
    years.reserve(n);
    climate::Archive archive;
    archive.reserve(n);
    for (const Json& r : rows) {
        climate::ArchiveDay day = climate::archive_day(r);
        model->dates.push_back(day.date);
        x.push_back(iso_to_epoch(day.date).value_or(NONE));
        const std::optional<QDate> d = climate::to_day(day.date);
        years.push_back(d ? std::optional<int>(d->year()) : std::nullopt);
        for (int f = 0; f < ARCHIVE_FIELD_COUNT; ++f)
            model->values[std::size_t(f)].push_back(wire::number(r, ARCHIVE_FIELDS[std::size_t(f)]).value_or(NONE));
        archive.push_back(std::move(day));
    }
    for (int f = 0; f < ARCHIVE_FIELD_COUNT; ++f) {
        const std::vector<double>& v = model->values[std::size_t(f)];
        SeriesPoints& p = model->points[std::size_t(f)];
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isnan(x[i]) && !std::isnan(v[i])) {
                p.xs.push_back(x[i]);
                p.ys.push_back(v[i]);
            }
    }
    // Each fact reads the archive alone: side by side, the wait is the slowest of them.
    auto normals = std::async(std::launch::async, [&archive] { return climate::normal_table(archive); });
    auto records = std::async(std::launch::async, [&archive] { return climate::archive_records(archive); });
    auto decades = std::async(std::launch::async, [&archive] { return climate::decade_rows(archive); });
    model->span = climate::archive_span(archive);
    for (const ClimateMetric& m : climate_metrics()) {
        const std::size_t f = std::size_t(m.trend_field);
        if (model->trends[f].empty())
            model->trends[f] = climate::rolling_mean(annual_figures(years, model->values[f], m.trend_sum));
    }
    model->normals = normals.get();
    model->records = records.get();
    model->decades = decades.get();
    read.model = std::move(model);
    return read;
}

SeriesPoints decimate_min_max(const std::vector<double>& xs, const std::vector<double>& ys, double bucket)
{
    if (!(bucket > 0) || xs.size() < 3 || xs.size() != ys.size()) return {xs, ys};
    if ((xs.back() - xs.front()) / bucket >= double(xs.size()) / 2) return {xs, ys};
    SeriesPoints out;
    out.xs.reserve(std::size_t((xs.back() - xs.front()) / bucket) * 2 + 4);
    out.ys.reserve(out.xs.capacity());
    const double origin = xs.front();
    std::size_t i = 0;
    while (i < xs.size()) {
        const double column = std::floor((xs[i] - origin) / bucket);
        std::size_t lo = i, hi = i;
        std::size_t j = i + 1;
        for (; j < xs.size() && std::floor((xs[j] - origin) / bucket) == column; ++j) {
            if (ys[j] < ys[lo]) lo = j;
            if (ys[j] > ys[hi]) hi = j;
        }
        const std::size_t first = std::min(lo, hi), second = std::max(lo, hi);
        out.xs.push_back(xs[first]);
        out.ys.push_back(ys[first]);
        if (second != first) {
            out.xs.push_back(xs[second]);
            out.ys.push_back(ys[second]);
        }
        i = j;
    }
    // The line still starts and ends where the series does (the dashed bridge joins its end).
    if (out.xs.front() != xs.front()) {
        out.xs.insert(out.xs.begin(), xs.front());
        out.ys.insert(out.ys.begin(), ys.front());
    }
    if (out.xs.back() != xs.back()) {
        out.xs.push_back(xs.back());
        out.ys.push_back(ys.back());
    }
    return out;
}

}  // namespace functions::weather
