/*
 * Turns what a user types into calculator fields into numbers, and numbers back into field text.
 * field_number() does the reading and field_count() builds on it, while the refusal functions
 * explain the commas it rejects. Both sides share the blank removal and the grouping test, so they
 * agree on which commas are refused.
 */
#include "functions/company/calc_fields.h"

#include <QLabel>
#include <QRegularExpression>

#include <cmath>

#include "widgets/field_grid.h"
#include "core/formatters.h"

namespace functions::company {

namespace {

QString without_blanks(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace()) cleaned += c;
    return cleaned;
}

// Groups of three digits after a lead of one to three, then an optional fraction.
bool grouped_thousands(const QString& text)
{
    // "1,000,000" and "12,500.75" match; "2,5" and "1000,000" do not.
    static const QRegularExpression grouped(QStringLiteral(R"(^[+-]?\d{1,3}(,\d{3})+(\.\d*)?$)"));
    return grouped.match(text).hasMatch();
}

}  // namespace

// Judges commas only: "abc" is not refused here, it just has no value in field_number().
std::optional<QString> field_refusal(const QString& text)
{
    const QString cleaned = without_blanks(text);
    if (!cleaned.contains(QLatin1Char(',')) || grouped_thousands(cleaned)) return std::nullopt;
    return QStringLiteral("a comma only groups thousands (1,000,000) — write decimals with a point");
}

QStringList field_refusals(const FieldGrid& grid)
{
    QStringList out;
    for (const QString& key : grid.keys()) {
        const QString text = grid.text(key);
        if (const std::optional<QString> why = field_refusal(text)) {
            const QLabel* caption = grid.caption(key);
            // The three texts are filled in at once, so a "%1" typed by the user is not replaced
            // in turn.
            out << QStringLiteral("%1: \u201c%2\u201d — %3")
                       .arg(caption ? bare_caption(caption->text()) : key, text.trimmed(), *why);
        }
    }
    return out;
}

std::optional<double> field_number(const QString& text)
{
    QString cleaned = without_blanks(text);
    if (cleaned.contains(QLatin1Char(','))) {
        if (!grouped_thousands(cleaned)) return std::nullopt;
        cleaned.remove(QLatin1Char(','));
    }
    // An amount may carry the abbreviation the terminal prints it with: "2.65T", "340M".
    double scale = 1.0;
    if (!cleaned.isEmpty()) {
        // Either case works: "340m" gives 340 × 1e6.
        switch (cleaned.back().toUpper().unicode()) {
        case 'K': scale = 1e3; break;
        case 'M': scale = 1e6; break;
        case 'B': scale = 1e9; break;
        case 'T': scale = 1e12; break;
        default: break;
        }
        if (scale != 1.0) cleaned.chop(1);
    }
    const std::optional<double> v = to_float(cleaned);
    // The product is checked too, since "1e300T" is finite until it is scaled.
    if (!v || !std::isfinite(*v) || !std::isfinite(*v * scale)) return std::nullopt;
    return *v * scale;
}

// The fraction is cut, not rounded: 4.9 gives 4. Within 0 to 100, 250 gives 100 and sets the flag,
// while -3 gives 0 without it.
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

QString field_amount_text(double value) { return fmt_abbrev(value, 2); }

// "base DPS (12m)" becomes "base DPS".
QString bare_caption(const QString& caption)
{
    const qsizetype open = caption.indexOf(QLatin1Char('('));
    if (open < 0) return caption;
    return caption.left(open).trimmed();
}

}  // namespace functions::company
