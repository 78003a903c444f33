#pragma once
// Shared scaffolding of the catalogue-series dashboards: one board row from one stored
// series (latest value, two calendar-anchored level changes, sparkline, date, drill-down),
// the loader that fetches the catalogue's latest rows and each series' observations for a
// panel, and the age of a print.
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "payloads/macro_rows.h"
#include "analytics/series.h"
#include "core/json.h"

class ApiClient;
class Requester;
struct ApiError;

namespace macro {

inline constexpr double DAY = 86400.0;
inline constexpr double WEEK = 7.0 * DAY;
inline constexpr double YEAR = 365.25 * DAY;
// The catalogue key of the daily 0/1 recession indicator the dashboards shade with.
inline const QString RECESSION_KEY = QStringLiteral("US.RECESSION.DAILY");

// How far from its target a lookback may land, by frequency letter: D 5 days, W 4 days,
// M 16 days, Q 46 days, A 200 days, anything else 16 days (seconds).
double lookback_tolerance(const QString& frequency);

// One board row's recipe. `scale` divides every value (weekly balance-sheet lines publish in
// millions); `short_back` 0 means the gap between the newest two prints.
struct SeriesSpec {
    QString key;
    QString label;
    QString frequency = QStringLiteral("M");
    double scale = 1.0;
    double short_back = 0.0;
    double long_back = YEAR;
};

// One board row: name, latest, dshort, dlong (null when missing), spark (list of numbers,
// oldest first), date (YYYY-MM-DD) and command ("ECWB {key}"). A series without points
// gives a row holding only name.
using SeriesRow = QVariantMap;

// The UTC calendar date of an epoch instant, YYYY-MM-DD.
QString epoch_to_iso(double x);

SeriesRow series_row(const SeriesSpec& spec, const Series& points, int spark = 120);

// Whole days from the date in the text's first 10 characters to `today` (default the local
// current date); negative for a future date; missing for empty text or text that is no date.
std::optional<long long> age_days(const QString& iso, std::optional<QDate> today = std::nullopt);
// "12d", "3d ahead" for a negative count, "—" when missing.
QString fmt_age(std::optional<long long> days);

// The fetch of one dashboard's series. Lives as long as its panel; every request carries the
// panel as requester, so a generation bump before start() drops answers of an earlier load.
class MacroLoader {
public:
    MacroLoader(ApiClient& api, Requester& panel, std::function<void()> on_change);
    MacroLoader(const MacroLoader&) = delete;
    MacroLoader& operator=(const MacroLoader&) = delete;

    QHash<QString, MacroLatestRow> latest;
    QHash<QString, Series> levels;
    QStringList errors;  // without duplicates, in order of arrival
    bool latest_arrived = false;

    void reset();
    // Resets, then one latest request for the de-duplicated keys and one observations
    // request per key (and for RECESSION_KEY unless with_recession is false).
    void start(const QStringList& keys, bool with_recession = true);
    // One observations request for the key, at most once between resets.
    void fetch(const QString& key);
    bool requested(const QString& key) const { return requested_.contains(key); }

    void _latest_arrived(const Json& rows);
    void _obs_arrived(const QString& key, const Json& payload);
    void _failed(const QString& part, const ApiError& error);

    QStringList stale_keys(const QStringList& keys) const;
    std::vector<std::pair<double, double>> recession_spans() const;
    std::optional<bool> in_recession() const;
    std::optional<QString> last_recession_end() const;

private:
    void add_error(const QString& message);

    ApiClient& api_;
    Requester& panel_;
    std::function<void()> on_change_;
    QSet<QString> requested_;
    // Callbacks hold a weak reference, so an answer delivered after the loader is gone is
    // dropped even when its panel lives on.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The observations path of a catalogue key, the key percent-encoded as one path segment.
QString observations_path(const QString& key);

}  // namespace macro
