#include "functions/company/calc_fields.h"

#include <cmath>

#include "widgets/formatters.h"

namespace functions::company {

std::optional<double> field_number(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char(',') && !c.isSpace()) cleaned += c;
    const std::optional<double> v = to_float(cleaned);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<int> field_count(const QString& text, int lowest, int highest, bool* capped)
{
    if (capped) *capped = false;
    const std::optional<double> v = field_number(text);
    if (!v) return std::nullopt;
    // Held within the bounds while still a double, so no value outside int reaches the
    // conversion.
    const double t = std::trunc(*v);
    if (t > highest) {
        if (capped) *capped = true;
        return highest;
    }
    if (t < lowest) return lowest;
    return static_cast<int>(t);
}

QString field_text(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString bare_caption(const QString& caption)
{
    const qsizetype open = caption.indexOf(QLatin1Char('('));
    if (open < 0) return caption;
    return caption.left(open).trimmed();
}

}  // namespace functions::company
