#pragma once
// How the account's own screens (PRIV, MY, SUB) print their stamps and counts.
#include <QString>

#include <initializer_list>
#include <utility>

#include "core/json.h"

namespace functions::shell {

// "—" for an empty value; an ISO date-time ("Z" as +00:00) as its own YYYY-MM-DD, not moved
// to local time; any other text as its first 10 characters.
QString own_day(const QString& stamp);
// The same as YYYY-MM-DD HH:MM in the stamp's own offset; other text as its first 16.
QString own_minute(const QString& stamp);
// A whole count in groups of three separated by a plain space ("1 234"); missing, null or
// zero as "0"; a fraction cut to its whole part; anything that is not a number as "—".
QString own_thousands(const Json* value);

// Whether an answer has any of the named members ("a.b" reaches into objects) in another type
// than it should: 'n' a number, 'b' a boolean, 'o' an object, 'l' a list. Missing members and
// nulls are not wrong.
bool own_wrong_types(const Json& answer, std::initializer_list<std::pair<const char*, char>> members);

}  // namespace functions::shell
