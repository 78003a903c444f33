#pragma once
// Readers of the members of JSON objects: server answers, and the client's own stored JSON
// (layouts, workspaces). Every reader takes any JSON value as the parent: a parent that is
// not an object holds no members, so a reader never fails, whatever arrived. A member that
// is null is held (member() gives it), but every typed reader reads it as missing.
//
//   member          the member as it is, null included; nullptr when absent
//   text            a JSON string only (the empty string included); a number is not text
//   text_or_number  a JSON string, or a finite number as its decimal text: integers in
//                   digits ("5", "18446744073709551615"), other numbers in their shortest
//                   round-trip form ("1.5", "2.0", "1e+20"); booleans are not read
//   text_or_empty   what text reads, the empty string when it reads nothing
//   number_text     a number as served, for showing it as it came: a JSON string as it is,
//                   else what number reads in plain decimal form with at most six decimals
//                   and no trailing zeros ("2", "0.5", "100000000000000000000", "0.333333");
//                   the empty string when it reads nothing
//   number          what to_float reads (numbers, booleans as 1 and 0, decimal text), finite
//                   only: "inf", "nan" and "1e999" read as missing
//   integer         a whole number within the signed 64-bit range: a JSON integer, a float
//                   that is whole and in range (8.9e46, 1e300, 1.5 read as missing), or text
//                   of an optional sign and decimal digits, blanks around allowed ("2001",
//                   " -7 "; not "2001.0" nor "2e3"); booleans are not read. Ids and counts.
//   boolean         a JSON boolean only (1, "true" are not read)
//   iso_date        a JSON string QDate reads as an ISO date ("2024-03-31"; QDate's own reading,
//                   so "2024-03-31T08:00" too), when the date is valid ("2024-02-30" is missing)
//   list            the member when it is an array, else an empty array: a missing or null
//                   list counts as empty
//   object          the member when it is an object, else nullptr
//
//   for (const Json& row : wire::list(answer, "bars"))
//       bars.push_back({wire::text_or_empty(row, "date"), wire::number(row, "close")});
#include <QDate>
#include <QString>

#include <optional>
#include <string_view>

#include "core/json.h"

namespace wire {

const Json* member(const Json& parent, std::string_view key);

std::optional<QString> text(const Json& parent, std::string_view key);
std::optional<QString> text_or_number(const Json& parent, std::string_view key);
QString text_or_empty(const Json& parent, std::string_view key);
QString number_text(const Json& parent, std::string_view key);
std::optional<double> number(const Json& parent, std::string_view key);
std::optional<qint64> integer(const Json& parent, std::string_view key);
std::optional<bool> boolean(const Json& parent, std::string_view key);
std::optional<QDate> iso_date(const Json& parent, std::string_view key);
const Json& list(const Json& parent, std::string_view key);
const Json* object(const Json& parent, std::string_view key);
// The member when it is an object, else an empty object (so members read from it are missing).
const Json& object_or_empty(const Json& parent, std::string_view key);
// One empty object, for a reader that has no object to hand.
const Json& empty_object();

// The same readings of one value (an element of a list, a value of an object's members).
std::optional<QString> text(const Json& value);
std::optional<QString> text_or_number(const Json& value);
QString text_or_empty(const Json& value);
QString number_text(const Json& value);
std::optional<double> number(const Json& value);
std::optional<qint64> integer(const Json& value);
std::optional<QDate> iso_date(const Json& value);

}  // namespace wire
