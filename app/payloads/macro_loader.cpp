/*
 * Fetches a dashboard's series and turns series into board rows. start() clears the state, then
 * asks for the latest rows once and for each distinct key's observations; answers land in latest
 * or levels, failures and misshapen answers in errors, and on_change_ is called after each. The
 * recession queries read what levels holds under RECESSION_KEY, so they have nothing to tell until
 * that series has arrived. series_row() needs no loader: it works on whatever points it is handed.
 */
#include "payloads/macro_loader.h"

#include <QUrl>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "analytics/macro_series.h"
#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/formatters.h"
#include "core/wire.h"

namespace macro {

// Apart from D, each tolerance is about half the gap between prints or a little more: 4 of 7 days,
// 16 of about 31, 46 of about 92, 200 of 365.
double lookback_tolerance(const QString& frequency)
{
    if (frequency == QLatin1String("D")) return 5 * DAY;
    if (frequency == QLatin1String("W")) return 4 * DAY;
    if (frequency == QLatin1String("M")) return 16 * DAY;
    if (frequency == QLatin1String("Q")) return 46 * DAY;
    if (frequency == QLatin1String("A")) return 200 * DAY;
    return 16 * DAY;
}

// Flooring keeps instants before 1970 on their own day: -1 second gives day -1, 1969-12-31, where
// truncation would give 1970-01-01.
QString epoch_to_iso(double x)
{
    // Whole days since 1970-01-01 in UTC, whatever the machine's time zone.
    return iso_day_text(static_cast<long long>(std::floor(x / DAY)));
}

// The points must be in ascending time order, since the last one is taken as the newest print.
SeriesRow series_row(const SeriesSpec& spec, const Series& points, int spark)
{
    SeriesRow row;
    row.insert(QStringLiteral("name"), spec.label);
    if (points.empty()) return row;

    Series scaled;
    scaled.reserve(points.size());
    for (const auto& [x, y] : points) scaled.emplace_back(x, y / spec.scale);

    const double newest_x = scaled.back().first;
    const double latest = scaled.back().second;
    // With short_back 0, monthly prints of 1 February and 1 March give 28 days. A lone print
    // leaves 0, which change() turns into a null.
    const double short_back = spec.short_back != 0.0 ? spec.short_back
                              : scaled.size() >= 2   ? newest_x - scaled[scaled.size() - 2].first
                                                     : 0.0;
    const double tolerance = lookback_tolerance(spec.frequency);
    auto change = [&](double back) -> QVariant {
        if (back == 0.0) return QVariant();
        // Prints are dated on whole days, while YEAR is 365.25 days: the target is taken to
        // the nearest calendar day and a print anywhere on that day counts as at or before
        // it. Without this a monthly print a year back (at 00:00) would lie six hours after
        // a target of 18:00 the day before in three years out of four, and the month before
        // it is outside the tolerance.
        const double target_day = std::round((newest_x - back) / DAY) * DAY;
        // Reaches the last second of the target day. From 2023-03-01, YEAR back is 2022-02-28
        // 18:00, rounded to 2022-03-01 00:00; the lookback then ends at 23:59:59 that day, which
        // is 364 days and 1 second back.
        const double effective_back = newest_x - (target_day + DAY - 1.0);
        // A lookback under half a day rounds to the newest print's own day and comes out negative
        // here, so the print is not compared with itself. A one-day gap leaves 1 second and
        // passes.
        if (effective_back <= 0.0) return QVariant();
        const std::optional<double> then = anchored_value(scaled, effective_back, tolerance);
        return then ? QVariant(latest - *then) : QVariant();
    };

    QVariantList sparkline;
    // A negative spark is raised to 0 before the cast, which would otherwise make it a huge count;
    // the cap at the series' size keeps the start index below from wrapping.
    const std::size_t count = std::min(scaled.size(), static_cast<std::size_t>(std::max(0, spark)));
    for (std::size_t i = scaled.size() - count; i < scaled.size(); ++i) sparkline.append(scaled[i].second);

    row.insert(QStringLiteral("latest"), latest);
    row.insert(QStringLiteral("dshort"), change(short_back));
    row.insert(QStringLiteral("dlong"), change(spec.long_back));
    row.insert(QStringLiteral("spark"), sparkline);
    row.insert(QStringLiteral("date"), epoch_to_iso(newest_x));
    row.insert(QStringLiteral("command"), QStringLiteral("ECWB %1").arg(spec.key));
    return row;
}

std::optional<long long> age_days(const QString& iso, std::optional<QDate> today)
{
    if (iso.isEmpty()) return std::nullopt;
    // The cut lets a date-time such as "2024-03-01T08:00" read as its day; the time and any offset
    // play no part.
    const QDate date = QDate::fromString(iso.left(10), Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    return date.daysTo(today.value_or(app_clock::today()));
}

QString fmt_age(std::optional<long long> days)
{
    if (!days) return MISSING_TEXT;
    if (*days >= 0) return QStringLiteral("%1d").arg(*days);
    return QStringLiteral("%1d ahead").arg(-*days);
}

QString observations_path(const QString& key)
{
    // Encoding turns a "/" in the key into "%2F", so it cannot split the path, while "US.CPI.YOY"
    // stays as it is. The encoded bytes are plain ASCII, so Latin-1 reads them exactly.
    return QStringLiteral("/v1/macro/series/%1/observations").arg(QString::fromLatin1(QUrl::toPercentEncoding(key)));
}

// The client and the panel are held by reference and must outlive their use here; on_change may be
// empty, as it is tested before each call.
MacroLoader::MacroLoader(ApiClient& api, Requester& panel, std::function<void()> on_change)
    : api_(api), panel_(panel), on_change_(std::move(on_change))
{
}

// Calls no on_change_ and leaves alive_ in place, so answers still under way are not dropped by
// this; that rests on the panel's generation bump.
void MacroLoader::reset()
{
    latest.clear();
    levels.clear();
    errors.clear();
    requested_.clear();
    latest_arrived = false;
}

void MacroLoader::start(const QStringList& keys, bool with_recession)
{
    // Must come before the fetches: a key left in requested_ from an earlier load would be
    // skipped.
    reset();
    QStringList unique;
    for (const QString& key : keys)
        if (!unique.contains(key)) unique.append(key);

    // The callbacks hold a bare this, so they test the weak reference before touching any member.
    const std::weak_ptr<int> alive = alive_;
    api_.get(
        panel_, QStringLiteral("/v1/macro/latest"), QueryParams{{QStringLiteral("keys"), unique.join(QLatin1Char(','))}},
        [this, alive](const Json& rows) {
            if (!alive.expired()) _latest_arrived(rows);
        },
        [this, alive](const ApiError& error) {
            if (!alive.expired()) _failed(QStringLiteral("latest"), error);
        });
    for (const QString& key : unique) fetch(key);
    // When keys already names RECESSION_KEY, requested_ turns this into a no-op.
    if (with_recession) fetch(RECESSION_KEY);
}

void MacroLoader::fetch(const QString& key)
{
    if (requested_.contains(key)) return;
    // Marked before the answer is known and not unmarked on failure, so a failed key is not asked
    // for again until reset().
    requested_.insert(key);
    const std::weak_ptr<int> alive = alive_;
    api_.get(
        panel_, observations_path(key),
        [this, alive, key](const Json& payload) {
            if (!alive.expired()) _obs_arrived(key, payload);
        },
        [this, alive, key](const ApiError& error) {
            if (!alive.expired()) _failed(key, error);
        });
}

void MacroLoader::_latest_arrived(const Json& rows)
{
    latest.clear();
    if (rows.is_array()) {
        // Elements without a usable key are skipped, and a later row replaces an earlier one with
        // the same key.
        for (const Json& row : rows)
            if (auto r = MacroLatestRow::from_json(row)) latest.insert(r->key, std::move(*r));
        // Rows none of which names its key came in another shape than the catalogue's.
        if (!rows.empty() && latest.isEmpty()) add_error(QStringLiteral("latest: unexpected answer"));
    } else if (!rows.is_null()) {
        // Not the list the catalogue serves: say so rather than show a silently empty board.
        add_error(QStringLiteral("latest: unexpected answer"));
    }
    // Set for a null or misshapen answer too, but not by _failed(): it means an answer came, not
    // that rows are there.
    latest_arrived = true;
    if (on_change_) on_change_();
}

void MacroLoader::_obs_arrived(const QString& key, const Json& payload)
{
    if (!payload.is_object() && !payload.is_null()) add_error(QStringLiteral("%1: unexpected answer").arg(key));
    // Observations none of which carries a readable date are not a series that has not
    // printed (its values would be null, its dates still dates) but an answer out of shape.
    if (const Json* list = payload.is_object() ? wire::member(payload, "observations") : nullptr;
        list && list->is_array() && !list->empty()) {
        const bool dated = std::any_of(list->begin(), list->end(), [](const Json& o) {
            const Json* date = wire::member(o, "date");
            return date && iso_to_epoch(*date).has_value();
        });
        if (!dated) add_error(QStringLiteral("%1: unexpected answer").arg(key));
    }
    // Stored even when the points are empty, so a key present in levels has been answered, and
    // readers must still test for an empty series.
    levels.insert(key, MacroObservations::from_json(payload).points);
    if (on_change_) on_change_();
}

void MacroLoader::_failed(const QString& part, const ApiError& error)
{
    // Both texts go into one arg() call, so a "%2" inside the part's name is not taken for a
    // placeholder.
    add_error(QStringLiteral("%1: %2").arg(part, error.text()));
    if (on_change_) on_change_();
}

void MacroLoader::add_error(const QString& message)
{
    if (!errors.contains(message)) errors.append(message);
}

QStringList MacroLoader::stale_keys(const QStringList& keys) const
{
    QStringList out;
    for (const QString& key : keys) {
        const auto it = latest.constFind(key);
        if (it != latest.constEnd() && it->stale) out.append(key);
    }
    return out;
}

// An empty result means either that the series has not arrived or that it holds no span;
// in_recession() tells a series without points apart.
std::vector<std::pair<double, double>> MacroLoader::recession_spans() const
{
    const auto it = levels.constFind(RECESSION_KEY);
    if (it == levels.constEnd()) return {};
    return flag_spans(*it, 0.5);
}

std::optional<bool> MacroLoader::in_recession() const
{
    const auto it = levels.constFind(RECESSION_KEY);
    if (it == levels.constEnd() || it->empty()) return std::nullopt;
    return it->back().second >= 0.5;
}

std::optional<QString> MacroLoader::last_recession_end() const
{
    const auto it = levels.constFind(RECESSION_KEY);
    if (it == levels.constEnd() || it->empty()) return std::nullopt;
    const auto spans = flag_spans(*it, 0.5);
    if (spans.empty()) return std::nullopt;
    // While the newest print is still flagged, the last span has not ended, so the one before it
    // supplies the date; with a single, running span there is no earlier end to report.
    if (it->back().second >= 0.5) {
        if (spans.size() < 2) return std::nullopt;
        return epoch_to_iso(spans[spans.size() - 2].second);
    }
    return epoch_to_iso(spans.back().second);
}

}  // namespace macro
