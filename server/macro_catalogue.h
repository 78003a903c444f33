#pragma once
// The stand-in's macro-economic catalogue: a fixed list of series keyed "{COUNTRY}.{NAME}"
// and their observations, generated deterministically from the key and anchored to the
// current UTC date, so every start serves the same history ending at the latest period a
// real feed would have published by today.
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

struct MacroSeriesInfo {
    QString key;
    QString title;
    QString country;
    QString category;   // lower case: "labour", "cpi", "policy_rate", "housing", ...
    QString frequency;  // "D", "W", "M", "Q" or "A"
    QString unit;
    bool stale = false;  // the feed is overdue: its newest print is older than expected
    int decimals = 2;    // places written for the values
};

struct MacroPoint {
    QDate date;
    std::optional<double> value;  // none: a gap in the feed
};

// Every series in catalogue order.
const std::vector<MacroSeriesInfo>& macro_catalogue();
// The series with exactly this key, or nullptr.
const MacroSeriesInfo* find_macro_series(const QString& key);
// The whole stored history of a series ascending by date, as of `today` (UTC date).
// Cached per key and day.
std::vector<MacroPoint> macro_observations(const QString& key, const QDate& today);
// The current UTC date.
QDate macro_today();
