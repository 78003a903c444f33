#pragma once
// Member readers of JSON answers for the payload readers: a parent that is not an object
// holds no members; null reads as missing in every typed reader; numbers must be finite;
// integers must be whole and inside the signed 64-bit range.
#include <QString>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "json.h"
#include "widgets/formatters.h"

namespace wire {

inline const Json* member(const Json& parent, std::string_view key)
{
    if (!parent.is_object()) return nullptr;
    const auto it = parent.find(key);
    return it == parent.end() ? nullptr : &*it;
}

inline std::optional<QString> text(const Json& value)
{
    if (!value.is_string()) return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

inline std::optional<QString> text_or_number(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string: return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::number_integer: return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        if (!std::isfinite(value.get<double>())) return std::nullopt;
        return wire_text(value);
    default: return std::nullopt;
    }
}

inline std::optional<double> number(const Json& value)
{
    const std::optional<double> v = to_float(value);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

inline std::optional<qint64> integer(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer: return static_cast<qint64>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(v);
    }
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || std::trunc(d) != d) return std::nullopt;
        return static_cast<qint64>(d);
    }
    case Json::value_t::string: {
        std::string_view s = value.get_ref<const std::string&>();
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        if (!s.empty() && s.front() == '+') return std::nullopt;
        std::int64_t out = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
        return static_cast<qint64>(out);
    }
    default: return std::nullopt;
    }
}

inline std::optional<QString> text(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? text(*v) : std::nullopt;
}

inline std::optional<QString> text_or_number(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? text_or_number(*v) : std::nullopt;
}

inline std::optional<double> number(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? number(*v) : std::nullopt;
}

inline std::optional<qint64> integer(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? integer(*v) : std::nullopt;
}

inline std::optional<bool> boolean(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

inline const Json& list(const Json& parent, std::string_view key)
{
    static const Json EMPTY = Json::array();
    const Json* v = member(parent, key);
    return v && v->is_array() ? *v : EMPTY;
}

inline const Json* object(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v && v->is_object() ? v : nullptr;
}

}  // namespace wire
