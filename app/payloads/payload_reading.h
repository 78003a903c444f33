#pragma once
// Shapes the payload readers share on top of the member readers: maps of keys to numbers,
// and lists of the numbers or texts of a list.
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

// (day, value) points, ascending by day.
using DatedValues = std::vector<std::pair<QString, double>>;

// Key to value; a key served with null or unreadable text maps to a missing value.
using NumberMap = QHash<QString, std::optional<double>>;

namespace payload_reading {

// Every member of the object member `key` read as a number; empty when it is no object.
NumberMap number_map(const Json& parent, std::string_view key);
// The readable finite numbers of the list member `key`, in order; others are skipped.
std::vector<double> numbers(const Json& parent, std::string_view key);
// The text elements of the list member `key`, in order; other elements are skipped.
QStringList texts(const Json& parent, std::string_view key);

}  // namespace payload_reading
