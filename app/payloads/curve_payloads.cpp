#include "payloads/curve_payloads.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/formatters.h"
#include "core/wire.h"

namespace {

// Whole months in range, from a number or decimal text; booleans are no tenor.
std::optional<int> months_of(const Json& value)
{
    if (value.is_boolean()) return std::nullopt;
    const std::optional<double> n = wire::number(value);
    if (!n || *n != std::floor(*n) || *n < 1 || *n > MAX_TENOR_MONTHS) return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<int> months_of_key(const std::string& key)
{
    return months_of(Json(key));
}

std::optional<double> finite_rate(const Json& row)
{
    const std::optional<double> r = wire::number(row, "rate");
    if (!r || !std::isfinite(*r)) return std::nullopt;
    return r;
}

}  // namespace

std::vector<int> CurveSnapshot::tenors() const
{
    std::set<int> seen;
    for (const CurvePoint& p : points) seen.insert(p.tenor_months);
    return {seen.begin(), seen.end()};
}

CurveSnapshot read_curve_snapshot(const Json& answer)
{
    CurveSnapshot out;
    out.country = wire::text_or_empty(answer, "country");
    out.date = wire::text_or_empty(answer, "date");
    for (const Json& row : wire::list(answer, "points")) {
        const Json* tenor = wire::member(row, "tenor_months");
        const std::optional<int> months = tenor ? months_of(*tenor) : std::nullopt;
        if (!months) continue;
        out.points.push_back({*months, finite_rate(row)});
    }
    return out;
}

CurveHistory read_curve_history(const Json& answer)
{
    CurveHistory out;
    const Json* tenors = wire::object(answer, "tenors");
    if (!tenors) return out;
    for (auto it = tenors->begin(); it != tenors->end(); ++it) {
        const std::optional<int> months = months_of_key(it.key());
        if (!months || !it.value().is_array()) continue;
        curves::DatedRates rows;
        rows.reserve(it.value().size());
        for (const Json& row : it.value()) {
            if (!row.is_object()) continue;
            rows.push_back({wire::text_or_empty(row, "date"), finite_rate(row)});
        }
        out.tenors.insert(*months, std::move(rows));
    }
    return out;
}

QString tenor_label(int months)
{
    if (months < 12) return QStringLiteral("%1M").arg(months);
    return QStringLiteral("%1Y").arg(months / 12);
}

std::pair<std::vector<int>, std::vector<double>> curve_points(const CurveSnapshot& snapshot)
{
    std::pair<std::vector<int>, std::vector<double>> out;
    for (const CurvePoint& p : snapshot.points) {
        if (!p.rate) continue;
        out.first.push_back(p.tenor_months);
        out.second.push_back(*p.rate);
    }
    return out;
}

std::vector<double> log_xs(const std::vector<int>& tenors)
{
    std::vector<double> xs;
    xs.reserve(tenors.size());
    for (int t : tenors) xs.push_back(std::log(static_cast<double>(t)));
    return xs;
}

QMap<int, double> curve_rates(const CurveSnapshot& snapshot)
{
    QMap<int, double> out;
    const auto [tenors, rates] = curve_points(snapshot);
    for (std::size_t i = 0; i < tenors.size(); ++i) out.insert(tenors[i], rates[i]);
    return out;
}

std::vector<std::pair<double, QString>> log_tenor_ticks(const std::vector<int>& tenors)
{
    std::set<int> distinct;
    for (int t : tenors)
        if (t >= 1) distinct.insert(t);
    std::vector<std::pair<double, QString>> ticks;
    ticks.reserve(distinct.size());
    for (int t : distinct) ticks.emplace_back(std::log(static_cast<double>(t)), tenor_label(t));
    return ticks;
}

bool curve_falls(const std::vector<double>& rates)
{
    return rates.size() >= 2 && rates.front() > rates.back();
}

std::vector<int> tenor_union(const std::vector<int>& a, const std::vector<int>& b)
{
    std::set<int> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    return {all.begin(), all.end()};
}

bool is_curve_country(const QString& code)
{
    if (code.isEmpty() || code.size() > MAX_COUNTRY_CODE) return false;
    return std::all_of(code.begin(), code.end(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               c == QLatin1Char('-');
    });
}

std::optional<QString> curve_path(const QString& country, const QString& tail)
{
    if (!is_curve_country(country)) return std::nullopt;
    return QStringLiteral("/v1/curves/") + QString::fromLatin1(QUrl::toPercentEncoding(country)) + tail;
}

QStringList meta_curve_countries(const Json* meta)
{
    QStringList out;
    if (!meta) return out;
    for (const Json& code : wire::list(*meta, "curve_countries")) {
        const std::optional<QString> text = wire::text(code);
        if (text && is_curve_country(*text) && !out.contains(*text)) out << *text;
    }
    return out;
}
