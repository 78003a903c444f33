#include "functions/weather/climate_model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <map>

#include "core/ascii_digits.h"
#include "core/formatters.h"
#include "core/wire.h"

namespace functions::weather {

namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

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

// The history answer read as it streams by, straight into columns: no document of 31,700
// objects is built and torn down again. Each value is judged as the wire helpers judge a
// member (a number, a boolean or decimal text is a number; text is a date), so the columns
// hold what reading the parsed answer member by member would give.
class HistoryReader : public nlohmann::json_sax<Json> {
public:
    struct Row {
        QString date;
        std::array<double, ARCHIVE_FIELD_COUNT> values;
    };

    bool top_is_object = false;
    bool wrong_date = false;
    QString location_key;
    std::vector<Row> rows;

    bool null() override { return scalar(Json()); }
    bool boolean(bool v) override { return scalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
    bool string(string_t& v) override { return scalar(Json(std::move(v))); }
    bool binary(binary_t&) override { return scalar(Json()); }

    bool start_object(std::size_t) override
    {
        if (stack_.empty()) top_is_object = true;
        else if (in_rows() && stack_.back() == Place::Rows) begin_row();
        else container_value();
        stack_.push_back(next_place(true));
        key_.clear();
        return true;
    }
    bool end_object() override
    {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (!stack_.empty() && stack_.back() == Place::Rows) begin_row();
        else container_value();
        stack_.push_back(next_place(false));
        return true;
    }
    bool end_array() override
    {
        stack_.pop_back();
        return true;
    }
    bool key(string_t& k) override
    {
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Where a value sits: the answer, its location, the rows' list, one row, or anywhere else.
    enum class Place { Top, Location, Rows, Row, Other };

    bool in_rows() const { return !stack_.empty(); }

    Place next_place(bool object) const
    {
        if (stack_.empty()) return object ? Place::Top : Place::Other;
        const Place here = stack_.back();
        if (here == Place::Top && object && key_ == "location") return Place::Location;
        if (here == Place::Top && !object && key_ == "observations") return Place::Rows;
        if (here == Place::Rows && object) return Place::Row;
        return Place::Other;
    }

    void begin_row()
    {
        Row row;
        row.values.fill(NONE);
        rows.push_back(std::move(row));
    }

    // An object or a list where a row's member goes: a date of that kind is a fault, a
    // value of it is none.
    void container_value()
    {
        if (!stack_.empty() && stack_.back() == Place::Row && key_ == "date") wrong_date = true;
    }

    bool scalar(const Json& v)
    {
        if (stack_.empty()) return true;
        switch (stack_.back()) {
        case Place::Rows:
            // Not an object: a row with nothing in it.
            begin_row();
            break;
        case Place::Location:
            if (key_ == "key") location_key = wire::text_or_empty(v);
            break;
        case Place::Row:
            if (key_ == "date") {
                if (!v.is_null() && !v.is_string()) wrong_date = true;
                rows.back().date = wire::text_or_empty(v);
            } else {
                for (int f = 0; f < ARCHIVE_FIELD_COUNT; ++f)
                    if (key_ == ARCHIVE_FIELDS[std::size_t(f)]) rows.back().values[std::size_t(f)] = wire::number(v).value_or(NONE);
            }
            break;
        default:
            break;
        }
        return true;
    }

    std::vector<Place> stack_;
    std::string key_;
};

std::optional<double> reading(double v) { return std::isnan(v) ? std::nullopt : std::optional<double>(v); }

// The year of a stored day. Nearly every date of the archive is YYYY-MM-DD, read here digit by
// digit: the general reader matches patterns, once for each of some 30,000 days. Any other
// form goes through the general reader.
std::optional<int> year_of(const QString& date)
{
    if (date.size() == 10 && date.at(4) == u'-' && date.at(7) == u'-') {
        const int y = ascii_digits(date, 0, 4), m = ascii_digits(date, 5, 2), d = ascii_digits(date, 8, 2);
        if (y >= 0 && m >= 0 && d >= 0) {
            if (!QDate(y, m, d).isValid()) return std::nullopt;
            return y;
        }
    }
    const std::optional<QDate> d = climate::to_day(date);
    return d ? std::optional<int>(d->year()) : std::nullopt;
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
    HistoryReader reader;
    if (body.isEmpty()) {
        read.outcome = ClimateRead::Outcome::Malformed;
        return read;
    }
    if (!Json::sax_parse(body.constData(), body.constData() + body.size(), &reader)) {
        read.outcome = ClimateRead::Outcome::InvalidJson;
        return read;
    }
    if (!reader.top_is_object || reader.wrong_date) {
        read.outcome = ClimateRead::Outcome::Malformed;
        return read;
    }

    auto model = std::make_shared<ClimateModel>();
    model->key = reader.location_key;
    const std::size_t n = reader.rows.size();
    model->dates.reserve(n);
    for (auto& column : model->values) column.reserve(n);
    std::vector<double> x;
    std::vector<std::optional<int>> years;
    x.reserve(n);
    years.reserve(n);
    climate::Archive archive;
    archive.reserve(n);
    for (HistoryReader::Row& r : reader.rows) {
        climate::ArchiveDay day;
        day.date = r.date;
        day.temp_max = reading(r.values[F_TEMP_MAX]);
        day.temp_mean = reading(r.values[F_TEMP_MEAN]);
        day.temp_min = reading(r.values[F_TEMP_MIN]);
        day.precipitation_mm = reading(r.values[F_PRECIP]);
        day.snowfall_cm = reading(r.values[F_SNOW]);
        day.wind_gusts_max = reading(r.values[F_GUSTS_MAX]);
        model->dates.push_back(std::move(r.date));
        x.push_back(iso_to_epoch(day.date).value_or(NONE));
        years.push_back(year_of(day.date));
        for (int f = 0; f < ARCHIVE_FIELD_COUNT; ++f) model->values[std::size_t(f)].push_back(r.values[std::size_t(f)]);
        archive.push_back(std::move(day));
    }
    reader.rows.clear();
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
