/*
 * Judges whether a peer answer can be read at all and prints single metric values. The check
 * forgives what is absent or null but rejects the whole answer when a ticker or exchange has the
 * wrong type.
 */
#include "functions/company/rv_payload.h"

#include <nlohmann/json.hpp>

#include "core/formatters.h"

namespace functions::company {
namespace {

// A member that, when present, must be text.
bool text_or_absent(const Json& parent, const char* key)
{
    const auto it = parent.find(key);
    return it == parent.end() || it->is_null() || it->is_string();
}

}  // namespace

const QStringList& RV_MONEY_METRICS()
{
    static const QStringList keys = {QStringLiteral("ev"), QStringLiteral("market_cap"), QStringLiteral("revenue_ttm")};
    return keys;
}

QString rv_metric_text(const QString& metric, std::optional<double> value)
{
    // A metric not listed above falls to "ratio", so a new money metric must be added to the list.
    const QString kind = RV_MONEY_METRICS().contains(metric) ? QStringLiteral("money") : QStringLiteral("ratio");
    return fmt_metric(metric, kind, value);
}

bool peers_readable(const Json& answer)
{
    if (!answer.is_object()) return false;
    if (const auto m = answer.find("metrics"); m != answer.end() && m->is_array() && !m->empty()) {
        bool any_text = false;
        // One text name is enough: ["ev", 3] passes, [1, 2] fails, and an empty list is not
        // tested.
        for (const Json& name : *m) any_text = any_text || name.is_string();
        if (!any_text) return false;
    }
    if (const auto s = answer.find("security"); s != answer.end() && s->is_object())
        if (!text_or_absent(*s, "ticker") || !text_or_absent(*s, "exchange")) return false;
    // A single bad peer fails the whole answer.
    if (const auto p = answer.find("peers"); p != answer.end() && p->is_array())
        for (const Json& peer : *p)
            if (!peer.is_object() || !text_or_absent(peer, "ticker") || !text_or_absent(peer, "exchange")) return false;
    return true;
}

}  // namespace functions::company
