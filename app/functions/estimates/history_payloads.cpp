/*
 * Turns the JSON answers behind the estimates panels into plain structs, and derives from the
 * earnings quarters a result word, a streak and a header line. The readers drop list elements that
 * are not objects and keep the rest in served order. That order matters: streak takes the last
 * quarter as the newest, and header_line prints what streak finds.
 */
#include "functions/estimates/history_payloads.h"

#include <nlohmann/json.hpp>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::estimates {
namespace {

QString text_or_dash(const QString& text) { return text.isEmpty() ? MISSING_TEXT : text; }

}  // namespace

EarningsPayload read_earnings(const Json& answer)
{
    EarningsPayload out;
    for (const Json& q : wire::list(answer, "quarters")) {
        if (!q.is_object()) continue;
        out.quarters.push_back({wire::text_or_empty(q, "period_end"),
                                wire::text_or_empty(q, "report_date"), wire::number(q, "eps_actual"),
                                wire::number(q, "eps_estimate"), wire::number(q, "eps_difference"),
                                wire::number(q, "surprise_pct")});
    }
    // An empty next_report object counts as none, so header_line prints its dash for the whole
    // part and never a dash with a timing.
    if (const Json* next = wire::object(answer, "next_report"); next && !next->empty())
        out.next_report = NextReport{wire::text_or_empty(*next, "date"),
                                     wire::text_or_empty(*next, "timing")};
    out.currency = wire::text_or_empty(answer, "currency");
    return out;
}

std::optional<QString> classify(const EarningsQuarter& quarter)
{
    std::optional<double> difference = quarter.eps_difference;
    // Both EPS figures are needed only when no difference was served: 1.10 against 1.25 gives
    // about -0.15, a MISS. The tests below have no tolerance, so MET needs a difference of exactly
    // 0.
    if (!difference) {
        if (!quarter.eps_actual || !quarter.eps_estimate) return std::nullopt;
        difference = *quarter.eps_actual - *quarter.eps_estimate;
    }
    if (*difference > 0) return QStringLiteral("BEAT");
    if (*difference < 0) return QStringLiteral("MISS");
    return QStringLiteral("MET");
}

std::optional<std::pair<QString, int>> streak(const QList<EarningsQuarter>& quarters)
{
    if (quarters.isEmpty()) return std::nullopt;
    const std::optional<QString> newest = classify(quarters.back());
    if (!newest) return std::nullopt;
    int count = 0;
    for (auto it = quarters.crbegin(); it != quarters.crend(); ++it) {
        // A quarter without a result differs from the newest one too, so it also ends the run.
        // Oldest first, BEAT, MISS, BEAT, BEAT gives BEAT and 2.
        if (classify(*it) != newest) break;
        ++count;
    }
    return std::pair{*newest, count};
}

QString header_line(const EarningsPayload& payload)
{
    QString line = QStringLiteral("next report \u2014");
    if (payload.next_report) {
        line = QStringLiteral("next report ") + text_or_dash(payload.next_report->date);
        if (!payload.next_report->timing.isEmpty()) line += QStringLiteral(" \u00b7 ") + payload.next_report->timing;
    }
    if (const auto s = streak(payload.quarters))
        line += QStringLiteral("   \u00b7   %1 streak: %2").arg(s->first.toLower()).arg(s->second);
    return line;
}

EstimatesHistory read_estimates_history(const Json& answer)
{
    EstimatesHistory out;
    const Json* horizons = wire::object(answer, "horizons");
    if (!horizons) return out;
    for (auto it = horizons->begin(); it != horizons->end(); ++it) {
        QList<RevisionRow> rows;
        for (const Json& r : wire::list(*horizons, it.key())) {
            if (!r.is_object()) continue;
            rows.push_back({wire::text_or_empty(r, "asof"), wire::number(r, "eps_avg"),
                            wire::number(r, "revenue_avg"), wire::number(r, "eps_analysts")});
        }
        // The insert stands outside the row loop, so a horizon whose rows were all skipped still
        // gets an entry, with an empty list.
        out.horizons.insert(QString::fromStdString(it.key()), rows);
    }
    return out;
}

QList<AnalystSnapshot> read_ratings(const Json& answer)
{
    QList<AnalystSnapshot> out;
    for (const Json& s : wire::list(answer, "ratings"))
        if (s.is_object()) out.push_back(read_analyst_snapshot(s));
    return out;
}

}  // namespace functions::estimates
