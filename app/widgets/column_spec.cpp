/*
 * Turns raw cell values into display text and colour answers into QColor. default_formatter
 * replaces absent values with a dash and passes the rest to plain_text, which picks a form by the
 * stored type and sends floating-point numbers to plain_number. plain_text and as_list recurse
 * through nested lists, so [1, [2, 3]] comes out flat as "1, 2, 3". Colour text in functional form
 * is parsed here and other colour text by QColor; what cannot be read gives an invalid QColor.
 */
#include "widgets/column_spec.h"

#include <QBrush>
#include <QMetaType>
#include <QRegularExpression>
#include <QSequentialIterable>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

QString plain_number(double value)
{
    // Handled first because their to_chars text has no exponent, and std::stoi would throw on it
    // below.
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto e_pos = sci.find('e');
    const int exponent = std::stoi(sci.substr(e_pos + 1));
    if (exponent < -4 || exponent >= 16) return QString::fromLatin1(sci.data(), static_cast<qsizetype>(sci.size()));

    const bool negative = sci.front() == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e_pos; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);

    std::string out;
    if (exponent >= 0) {
        // Digits before the point: 123.45 arrives as 1.2345e+02, so int_len is 3 and "12345"
        // splits into "123" and "45". 100.0 has the single digit "1", which gets two zeros and
        // ".0".
        const auto int_len = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_len)
            out = digits + std::string(int_len - digits.size(), '0') + ".0";
        else
            out = digits.substr(0, int_len) + "." + digits.substr(int_len);
    } else {
        // 0.00015 is 1.5e-04: three zeros follow the point, then the digits 15.
        out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    if (negative) out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString plain_text(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
        return plain_number(value.toDouble());
    case QMetaType::Float:
        // Widened first, so the digits are those of the double: 0.1f prints as
        // 0.10000000149011612.
        return plain_number(static_cast<double>(value.toFloat()));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    default:
        if (const auto items = as_list(value)) {
            QStringList parts;
            for (const QVariant& item : *items) parts.append(plain_text(item));
            return parts.join(QStringLiteral(", "));
        }
        return value.toString();
    }
}

std::optional<QVariantList> as_list(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList:
        return value.toList();
    case QMetaType::QStringList: {
        QVariantList items;
        for (const QString& text : value.toStringList()) items.append(text);
        return items;
    }
    // Answered before the conversion test below, so text, bytes and maps are not taken apart into
    // elements.
    case QMetaType::UnknownType:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return std::nullopt;
    default:
        break;
    }
    if (QMetaType::canConvert(value.metaType(), QMetaType::fromType<QSequentialIterable>())) {
        QVariantList items;
        const auto iterable = value.value<QSequentialIterable>();
        for (const QVariant& item : iterable) items.append(item);
        return items;
    }
    return std::nullopt;
}

QString default_formatter(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return QStringLiteral("\u2014");
    // An empty QString inside a QVariant is not null, so it needs its own test. An empty list
    // passes both tests and prints as empty text.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty()) return QStringLiteral("\u2014");
    return plain_text(value);
}

namespace {

// "rgb(r, g, b)" and "rgba(r, g, b, a)" with channels 0..255 and alpha 0..1 (the theme's washes).
QColor css_rgb(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*([0-9]*\.?[0-9]+)\s*)?\)$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return QColor();
    const int r = m.captured(1).toInt(), g = m.captured(2).toInt(), b = m.captured(3).toInt();
    // The pattern admits three digits, so 256 to 999 must be refused here: rgb(300, 0, 0) gives an
    // invalid colour.
    if (r > 255 || g > 255 || b > 255) return QColor();
    QColor colour(r, g, b);
    // Without an alpha part the last captured group is 3 and the colour stays opaque. The pattern
    // takes no sign, so the clamp acts on values above 1: 1.5 becomes 1.0.
    if (m.lastCapturedIndex() >= 4 && !m.captured(4).isEmpty())
        colour.setAlphaF(static_cast<float>(std::clamp(m.captured(4).toDouble(), 0.0, 1.0)));
    return colour;
}

}  // namespace

QColor colour_of(const QVariant& answer)
{
    if (!answer.isValid() || answer.isNull()) return QColor();
    switch (answer.typeId()) {
    case QMetaType::QColor:
        return answer.value<QColor>();
    case QMetaType::QBrush:
        return answer.value<QBrush>().color();
    case QMetaType::QString: {
        const QString text = answer.toString().trimmed();
        if (text.isEmpty()) return QColor();
        // QColor::fromString does not read the functional form. The prefix test is case-sensitive.
        if (text.startsWith(QLatin1String("rgb"))) return css_rgb(text);
        return QColor::fromString(text);
    }
    default:
        return QColor();
    }
}
