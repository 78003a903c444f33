/*
 * Reads typed values out of JSON, turning a wrong type into a missing value. Where a reader has
 * two forms, the keyed one finds the member through member() and hands it to the one that takes a
 * value, so both follow one set of rules. member, list, object and object_or_empty give access to
 * the parent's own storage or to a shared static, so the parent must outlive what they return.
 */
#include "core/wire.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/ascii_digits.h"
#include "core/formatters.h"

namespace wire {

namespace {

// -2^63 and 2^63: every double in [LOWEST, BEYOND) converts to a qint64 without overflow.
constexpr double LOWEST = -9223372036854775808.0;
// Left out of the range because the largest qint64, 2^63 - 1, has no double of its own and rounds
// up to 2^63.
constexpr double BEYOND = 9223372036854775808.0;

bool blank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }

// An optional sign and ASCII decimal digits, blanks around allowed; none on overflow.
std::optional<qint64> integer_text(std::string_view s)
{
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // from_chars reads a minus but no plus, so the plus is taken off first. A minus must not
    // follow it, or "+-5" would read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be used: "12a" stops early and an empty text has no digits, so both give
    // none, as does "9223372036854775808", one past the range.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return static_cast<qint64>(value);
}

}  // namespace

const Json* member(const Json& parent, std::string_view key)
{
    if (!parent.is_object()) return nullptr;
    const auto it = parent.find(key);
    return it == parent.end() ? nullptr : &*it;
}

std::optional<QString> text(const Json& value)
{
    if (!value.is_string()) return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<QString> text_or_number(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    // Kept apart from the signed case so that values above 2^63 - 1 do not turn negative.
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        if (!std::isfinite(value.get<double>())) return std::nullopt;
        return wire_text(value);
    default:
        return std::nullopt;
    }
}

QString text_or_empty(const Json& value)
{
    return text(value).value_or(QString());
}

QString number_text(const Json& value)
{
    if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
    const std::optional<double> n = number(value);
    if (!n) return {};
    // Zeros are cut back to the point, then the point itself: 2 goes "2.000000", "2.", "2". The
    // point stops the cutting, so 100 keeps its zeros. A value as small as 0.0000001 comes out as
    // "0".
    QString out = QString::number(*n, 'f', 6);
    while (out.endsWith(QLatin1Char('0'))) out.chop(1);
    if (out.endsWith(QLatin1Char('.'))) out.chop(1);
    return out;
}

std::optional<double> number(const Json& value)
{
    const std::optional<double> v = to_float(value);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<qint64> integer(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return static_cast<qint64>(value.get<std::int64_t>());
    // The parser stores non-negative whole numbers as unsigned, so an ordinary 5 comes this way
    // too.
    case Json::value_t::number_unsigned: {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(v);
    }
    case Json::value_t::number_float: {
        // The range is checked before the conversion: converting a double outside it is
        // undefined behaviour. NaN fails every comparison and so reads as missing too.
        const double d = value.get<double>();
        // The negated form matters: NaN would slip through a test for d < LOWEST || d >= BEYOND.
        // 2001.0 gives 2001.
        if (!(d >= LOWEST && d < BEYOND) || std::trunc(d) != d) return std::nullopt;
        return static_cast<qint64>(d);
    }
    case Json::value_t::string:
        return integer_text(value.get_ref<const std::string&>());
    default:
        return std::nullopt;
    }
}

std::optional<QString> text(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? text(*v) : std::nullopt;
}

std::optional<QString> text_or_number(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? text_or_number(*v) : std::nullopt;
}

QString text_or_empty(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? text_or_empty(*v) : QString();
}

QString number_text(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? number_text(*v) : QString();
}

std::optional<double> number(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? number(*v) : std::nullopt;
}

std::optional<qint64> integer(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? integer(*v) : std::nullopt;
}

std::optional<QDate> iso_date(const Json& value)
{
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    // A plain day is read here: long answers carry thousands of them. Anything else as QDate
    // reads it.
    QDate day;
    // Each step runs only when the one before succeeded; a failure carries -1 down to dom, which
    // sends the text to QDate's parser. The length test comes first, so text[4] and text[7] exist.
    // Year 0 goes to the parser as well.
    const int year = text.size() == 10 && text[4] == '-' && text[7] == '-' ? ascii_digits(text, 0, 4) : -1;
    const int month = year > 0 ? ascii_digits(text, 5, 2) : -1;
    const int dom = month >= 0 ? ascii_digits(text, 8, 2) : -1;
    if (dom >= 0)
        day = QDate(year, month, dom);
    else
        day = QDate::fromString(QString::fromStdString(text), Qt::ISODate);
    // "2024-02-30" has well-formed digits and takes the quick path, so it is turned away only
    // here.
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

std::optional<QDate> iso_date(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v ? iso_date(*v) : std::nullopt;
}

std::optional<bool> boolean(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    // get<bool> throws on another type, so the type is tested first.
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

const Json& list(const Json& parent, std::string_view key)
{
    static const Json EMPTY = Json::array();
    const Json* v = member(parent, key);
    return v && v->is_array() ? *v : EMPTY;
}

const Json* object(const Json& parent, std::string_view key)
{
    const Json* v = member(parent, key);
    return v && v->is_object() ? v : nullptr;
}

// Built on first use and shared from then on; being const, it stays empty for each caller.
const Json& empty_object()
{
    static const Json EMPTY = Json::object();
    return EMPTY;
}

// Lets nested reads be chained without a test at each level: in the empty object the next key is
// simply missing too.
const Json& object_or_empty(const Json& parent, std::string_view key)
{
    const Json* o = object(parent, key);
    return o ? *o : empty_object();
}

}  // namespace wire
