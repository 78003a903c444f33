#pragma once
// Value parsing and display formatting shared by every panel. Output never depends on the
// user's locale: "." decimals, "," thousands, ASCII "-" minus, and "—" for a missing value.
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

// Any wire value (a JSON value, a QVariant cell, text) or a locally computed number, taken
// by reference for the length of one call. Integers, booleans and floats convert to a
// number; text (QString, UTF-8 std::string or a string literal) is read by to_float.
class WireValue {
public:
    enum class Kind { Missing, Number, JsonRef, VariantRef, TextRef, Utf8 };

    WireValue() = default;
    WireValue(std::nullopt_t) {}
    WireValue(double v) : kind_(Kind::Number), number_(v) {}
    WireValue(std::optional<double> v)
        : kind_(v ? Kind::Number : Kind::Missing), number_(v.value_or(0.0)) {}
    WireValue(const Json& v) : kind_(Kind::JsonRef), json_(&v) {}
    WireValue(const QVariant& v) : kind_(Kind::VariantRef), variant_(&v) {}
    WireValue(const QString& v) : kind_(Kind::TextRef), text_(&v) {}
    WireValue(const std::string& v) : kind_(Kind::Utf8), utf8_(v) {}
    // String literals only: a plain const char* parameter would make a literal 0 ambiguous.
    template <std::size_t N>
    WireValue(const char (&v)[N]) : kind_(Kind::Utf8), utf8_(v) {}

    Kind kind() const { return kind_; }
    double number() const { return number_; }
    const Json* json() const { return json_; }
    const QVariant* variant() const { return variant_; }
    const QString* text() const { return text_; }
    std::string_view utf8() const { return utf8_; }

private:
    Kind kind_ = Kind::Missing;
    double number_ = 0.0;
    const Json* json_ = nullptr;
    const QVariant* variant_ = nullptr;
    const QString* text_ = nullptr;
    std::string_view utf8_;
};

// Every wire number (a number, a boolean or decimal text) as a double; anything else is
// missing. Never throws.
std::optional<double> to_float(const WireValue& value);
// The value read as text (null and missing give the empty text), as iso_to_epoch and
// fmt_timestamp read it. Numbers give their shortest round-trip decimal form.
QString wire_text(const WireValue& value);
// An ISO 8601 date or date-time as seconds since 1970-01-01 UTC; the written wall-clock time
// is taken as UTC and a written offset is disregarded. Missing when it does not read.
std::optional<double> iso_to_epoch(const WireValue& value);

// Calendar helpers over the same ISO reader: the day number (days since 1970-01-01) of a
// bare ISO date (extended, basic or week form, no time), and a day number as YYYY-MM-DD.
std::optional<long long> iso_date_days(const QString& text);
QString iso_day_text(long long days);

// Maps a row's x entry to a number (or missing). xy_points without x_map uses iso_to_epoch;
// an empty XMap takes the raw entries (read by to_float) as the x values.
using XMap = std::function<std::optional<double>(const Json&)>;
// Rows whose x or y is missing are skipped, so a gap is never plotted as 0.
std::pair<std::vector<double>, std::vector<double>> xy_points(
    const Json& rows, const std::string& x_key, const std::string& y_key, const XMap& x_map);
std::pair<std::vector<double>, std::vector<double>> xy_points(
    const Json& rows, const std::string& x_key, const std::string& y_key);

// The fmt_ family prints fixed-point numbers while the printed number stays below 1e16 in
// magnitude; from there on (where a fixed form would show digits a double does not hold, up
// to 309 of them) in scientific form with the format's decimals (2 to 6), sign and suffix:
// fmt_price(1e308) gives 1.00e+308, fmt_signed_pct_direct(-2e16) gives -2.00e+16%.
// fmt_abbrev's compact form covers values below 1e28 (9,999,999,999,999,999.99T); the value
// itself prints in scientific form above that.
QString fmt_abbrev(const WireValue& value, int decimals = 2);
QString fmt_price(const WireValue& value);
QString fmt_spot(const WireValue& value);
QString fmt_pct(const WireValue& value, int decimals = 1);
QString fmt_pct_direct(const WireValue& value, int decimals = 2);
QString fmt_signed(const WireValue& value, int decimals = 2);
QString fmt_signed_pct(const WireValue& value, int decimals = 2);
QString fmt_signed_pct_direct(const WireValue& value, int decimals = 2);
QString fmt_ratio(const WireValue& value, int decimals = 1);
QString fmt_bp(const WireValue& value, int decimals = 0);
QString fmt_bp_delta(const WireValue& value, int decimals = 0);
QString fmt_int(const WireValue& value);
// Fixed decimals, "," grouping unless `group` is false: 1234.5 -> "1,234.50", 0.45 -> "0.45".
QString fmt_number(const WireValue& value, int decimals = 2, bool group = true);
QString fmt_timestamp(const WireValue& raw);
QString fmt_split_ratio(const WireValue& raw);
QString fmt_millions(const WireValue& value);
// The value with `decimals` decimals, plain sign, grouped unless told not to, under the same
// rule for large magnitudes: figures a panel computes itself (a beta, a chart's readout).
QString fmt_fixed(const WireValue& value, int decimals, bool grouped = true);
QString metric_header(const QString& name);
QString fmt_metric(const QString& name, const QString& kind, const WireValue& value);

// The em dash every formatter prints for a missing value.
inline const QString MISSING_TEXT = QStringLiteral("\u2014");
