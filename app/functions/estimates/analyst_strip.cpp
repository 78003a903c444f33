/*
 * Joins the analyst fields that are present into one line, in a fixed order, with a fixed text
 * when nothing can be joined.
 */
#include "functions/estimates/analyst_strip.h"

#include <QStringList>

#include "core/formatters.h"

namespace functions::estimates {

QString analyst_strip(const std::optional<AnalystSnapshot>& analyst)
{
    const QString none = QStringLiteral("no analyst coverage");
    if (!analyst) return none;
    const AnalystSnapshot& a = *analyst;
    QStringList pieces;
    // The counts travel with the rating: a snapshot that has counts but no rating shows neither.
    if (a.rating)
        pieces << QStringLiteral("rating %1/5 (%2)").arg(fmt_number(a.rating, 1), a.counts_text());
    if (a.target_price) pieces << QStringLiteral("target ") + fmt_number(a.target_price, 2);
    if (a.wall_street_target) pieces << QStringLiteral("WS target ") + fmt_number(a.wall_street_target, 2);
    if (a.forward_pe) pieces << QStringLiteral("fwd P/E ") + fmt_number(a.forward_pe, 1);
    if (!a.asof.isEmpty()) pieces << QStringLiteral("asof ") + a.asof;
    return pieces.isEmpty() ? none : pieces.join(QStringLiteral("  \u00b7  "));
}

}  // namespace functions::estimates
