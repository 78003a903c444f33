/*
 * Reads consensus estimates into horizons of a fixed order plus an optional analyst snapshot. The
 * snapshot keeps each count twice, as a number and as served text: the number decides whether a
 * count is zero, and the text is what gets shown.
 */
#include "payloads/estimates_payloads.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace {

const char* const COUNT_KEYS[] = {"strong_buy", "buy", "hold", "sell", "strong_sell"};

}  // namespace

const QStringList& HORIZON_ORDER()
{
    static const QStringList ORDER = {QStringLiteral("0q"), QStringLiteral("+1q"), QStringLiteral("0y"),
                                      QStringLiteral("+1y")};
    return ORDER;
}

QString AnalystSnapshot::counts_text() const
{
    // Must keep the order of COUNT_KEYS, because the index i pairs a number here with its text key
    // there.
    const std::optional<double> counts[] = {strong_buy, buy, hold, sell, strong_sell};
    QStringList parts;
    for (int i = 0; i < 5; ++i) {
        const QString key = QString::fromLatin1(COUNT_KEYS[i]);
        // A missing count and a zero both print as "0", so counts of 5, 3, 0, missing and 1 give
        // "5/3/0/0/1".
        const bool zero = !counts[i] || *counts[i] == 0.0;
        parts << (zero ? QStringLiteral("0") : count_text.value(key));
    }
    return parts.join(QLatin1Char('/'));
}

AnalystSnapshot read_analyst_snapshot(const Json& value)
{
    AnalystSnapshot s;
    if (!value.is_object()) return s;
    // Presence is taken from the raw member, not from the parsed number, so has() stays true for a
    // value that does not read.
    for (auto it = value.begin(); it != value.end(); ++it)
        if (!it.value().is_null()) s.present.insert(QString::fromStdString(it.key()));
    s.rating = wire::number(value, "rating");
    s.strong_buy = wire::number(value, "strong_buy");
    s.buy = wire::number(value, "buy");
    s.hold = wire::number(value, "hold");
    s.sell = wire::number(value, "sell");
    s.strong_sell = wire::number(value, "strong_sell");
    s.target_price = wire::number(value, "target_price");
    s.wall_street_target = wire::number(value, "wall_street_target");
    s.forward_pe = wire::number(value, "forward_pe");
    s.asof = wire::text_or_empty(value, "asof");
    for (const char* key : COUNT_KEYS)
        if (const auto t = wire::text_or_number(value, key)) s.count_text.insert(QString::fromLatin1(key), *t);
    return s;
}

EstimatesPayload read_estimates(const Json& answer)
{
    EstimatesPayload out;
    if (const Json* horizons = wire::object(answer, "horizons")) {
        out.horizon_entries = int(horizons->size());
        for (const QString& code : HORIZON_ORDER()) {
            const auto it = horizons->find(code.toStdString());
            // A code that is absent or holds no object is skipped, so the list can be shorter than
            // HORIZON_ORDER and must not be indexed by it.
            if (it == horizons->end() || !it->is_object()) continue;
            EstimateHorizon h;
            h.period_end = wire::text_or_empty(*it, "period_end");
            for (auto m = it->begin(); m != it->end(); ++m)
                if (!m.value().is_null() && m.key() != "period_end")
                    h.values.insert(QString::fromStdString(m.key()), wire::number(m.value()));
            out.horizons.push_back({code, std::move(h)});
        }
    }
    if (const Json* analyst = wire::object(answer, "analyst")) out.analyst = read_analyst_snapshot(*analyst);
    return out;
}
