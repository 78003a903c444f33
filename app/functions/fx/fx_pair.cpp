/*
 * Parses a currency pair from command words, labels tenors and reads the forward answer, with no
 * state between calls. fx_forward_readable() belongs before read_fx_forward(), which accepts what
 * it finds and leaves the rest missing.
 */
#include "functions/fx/fx_pair.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::fx {
namespace {

bool letters(const QString& word, int size)
{
    // Only ASCII letters count, which QChar's own letter test would not ensure.
    return word.size() == size &&
           std::all_of(word.begin(), word.end(), [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); });
}

}  // namespace

std::optional<std::pair<QString, QString>> parse_pair(const QStringList& args)
{
    // A six-letter word counts only when it stands alone: "eurnok" gives EUR and NOK, but "EURNOK
    // 1Y" gives no pair.
    if (args.size() == 1 && letters(args.front(), 6))
        return std::pair{args.front().left(3).toUpper(), args.front().mid(3).toUpper()};
    if (args.size() >= 2 && letters(args.at(0), 3) && letters(args.at(1), 3))
        return std::pair{args.at(0).toUpper(), args.at(1).toUpper()};
    return std::nullopt;
}

QString tenor_label(std::optional<qint64> months)
{
    const qint64 m = months.value_or(0);
    if (m < 12) return QStringLiteral("%1M").arg(m);
    // Whole division drops the odd months, so 18 gives "1Y" and 24 gives "2Y".
    return QStringLiteral("%1Y").arg(m / 12);
}

FxForward read_fx_forward(const Json& answer)
{
    FxForward out;
    out.base = wire::text_or_empty(answer, "base");
    out.quote = wire::text_or_empty(answer, "quote");
    out.spot = wire::number(answer, "spot");
    out.spot_date = wire::text_or_empty(answer, "spot_date");
    // The values follow the field order of FxForwardPoint; the last four share a type, so a swap
    // would still compile.
    for (const Json& p : wire::list(answer, "points"))
        out.points.push_back({wire::integer(p, "tenor_months"), wire::number(p, "forward"), wire::number(p, "forward_points"),
                              wire::number(p, "rate_base"), wire::number(p, "rate_quote")});
    return out;
}

bool fx_forward_readable(const Json& answer)
{
    if (!answer.is_object() || !wire::text(answer, "base") || !wire::text(answer, "quote")) return false;
    const Json* points = wire::member(answer, "points");
    // Missing or null points mean an answer without tenors, not a malformed one.
    if (!points || points->is_null()) return true;
    return points->is_array() && std::all_of(points->begin(), points->end(), [](const Json& p) { return p.is_object(); });
}

QString fmt_rate4(std::optional<double> value)
{
    return value ? fmt_number(*value, 4) : MISSING_TEXT;
}

QString fmt_fraction_pct(std::optional<double> value)
{
    return value ? fmt_pct(*value, 2) : MISSING_TEXT;
}

}  // namespace functions::fx
