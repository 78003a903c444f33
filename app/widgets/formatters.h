#pragma once
// Value parsing and display formatting shared by every panel. Output never depends on the
// user's locale: "." decimals, "," thousands, ASCII "-" minus, and "—" for a missing value.
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json.h"

// Any wire value (a JSON value, a QVariant cell, text) or a locally computed number, taken
// by reference for the length of one call.
class WireValue {
public:
    WireValue() = default;
    WireValue(double v) : kind_(Kind::Number), number_(v) {}
    WireValue(std::optional<double> v)
        : kind_(v ? Kind::Number : Kind::Missing), number_(v.value_or(0.0)) {}
    WireValue(const Json& v) : kind_(Kind::JsonRef), json_(&v) {}
    WireValue(const QVariant& v) : kind_(Kind::VariantRef), variant_(&v) {}
    WireValue(const QString& v) : kind_(Kind::TextRef), text_(&v) {}

    enum class Kind { Missing, Number, JsonRef, VariantRef, TextRef };
    Kind kind() const { return kind_; }
    double number() const { return number_; }
    const Json* json() const { return json_; }
    const QVariant* variant() const { return variant_; }
    const QString* text() const { return text_; }

private:
    Kind kind_ = Kind::Missing;
    double number_ = 0.0;
    const Json* json_ = nullptr;
    const QVariant* variant_ = nullptr;
    const QString* text_ = nullptr;
};

std::optional<double> to_float(const WireValue& value);
// The value read as text (null and missing give the empty text), as iso_to_epoch and
// fmt_timestamp read it.
QString wire_text(const WireValue& value);
std::optional<double> iso_to_epoch(const WireValue& value);

using XMap = std::function<std::optional<double>(const Json&)>;
// Rows whose x or y is missing are skipped; without x_map the raw entries are the x values.
std::pair<std::vector<double>, std::vector<double>> xy_points(
    const Json& rows, const std::string& x_key, const std::string& y_key, const XMap& x_map);
std::pair<std::vector<double>, std::vector<double>> xy_points(
    const Json& rows, const std::string& x_key, const std::string& y_key);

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
QString fmt_timestamp(const WireValue& raw);
QString fmt_split_ratio(const WireValue& raw);
QString fmt_millions(const WireValue& value);
QString metric_header(const QString& name);
QString fmt_metric(const QString& name, const QString& kind, const WireValue& value);

// The em dash every formatter prints for a missing value.
inline const QString MISSING_TEXT = QStringLiteral("\u2014");
