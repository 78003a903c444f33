/*
 * Turns registry answers into the texts and the BondHit record that the bond panels display. The
 * formatters fall back to MISSING_TEXT on absent input, so callers can pass optional values
 * straight through. The reader copies one JSON row field by field, and the code check decides
 * whether a served code may be put into a command.
 */
#include "functions/credit/bond_format.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <cmath>

#include "shell/command/command.h"
#include "core/wire.h"

namespace functions::credit {

QString fmt_coupon(const WireValue& value)
{
    const std::optional<double> v = to_float(value);
    if (!v || !std::isfinite(*v)) return MISSING_TEXT;
    QString t = fmt_fixed(*v, 6, false);
    // The point check keeps whole numbers such as "100" from losing their zeros, and the exponent
    // check leaves scientific text alone. "5.000000" becomes "5." and then "5".
    if (t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    }
    // A tiny negative coupon can round to "-0.000000", which the trimming above reduces to "-0".
    if (t == QLatin1String("-0")) t = QStringLiteral("0");
    return t + QLatin1Char('%');
}

QString fmt_years(const WireValue& value)
{
    const std::optional<double> v = to_float(value);
    return v && std::isfinite(*v) ? fmt_fixed(*v, 1, false) : MISSING_TEXT;
}

QString fmt_maturity(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? *value : MISSING_TEXT;
}

QString fmt_call(const std::optional<bool>& value)
{
    if (!value) return MISSING_TEXT;
    return *value ? QStringLiteral("call") : QStringLiteral("bullet");
}

QString display_name(const QString& name, const QString& code)
{
    const QString n = name.trimmed();
    return n.isEmpty() || n == code.trimmed() ? MISSING_TEXT : n;
}

BondHit read_bond_hit(const Json& row)
{
    BondHit h;
    h.code = wire::text_or_empty(row, "code");
    h.name = wire::text_or_empty(row, "name");
    h.coupon = wire::number(row, "coupon");
    // An absent flag counts as false here, while callable below stays optional so that fmt_call
    // can tell unknown from bullet.
    h.coupon_conflict = wire::boolean(row, "coupon_conflict").value_or(false);
    h.perpetual = wire::boolean(row, "perpetual").value_or(false);
    h.maturity = wire::text_or_empty(row, "maturity");
    h.maturity_source = wire::text_or_empty(row, "maturity_source");
    h.years_to_maturity = wire::number(row, "years_to_maturity");
    h.callable = wire::boolean(row, "callable");
    h.debt_type = wire::text_or_empty(row, "debt_type");
    h.industry_group = wire::text_or_empty(row, "industry_group");
    h.issuer_country = wire::text_or_empty(row, "issuer_country");
    return h;
}

bool is_bond_code(const QString& code)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Z0-9]{1,24}$"));
    // Both tests must pass: the pattern limits length and characters, and is_symbol_word adds the
    // command parser's own rule.
    return plain.match(code).hasMatch() && is_symbol_word(code);
}

}  // namespace functions::credit
