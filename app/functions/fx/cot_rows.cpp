/*
 * Turns the positioning answers from JSON into plain structs, and turns links and counts into
 * text. The two readers do not stop at a bad element: they skip it and carry on, and raise
 * out_of_shape only when the answer as a whole cannot be read. Callers should therefore check that
 * flag before taking an empty result to mean no data. Counts pass through to_float, and one that
 * does not read is left out, so absence stays distinct from zero.
 */
#include "functions/fx/cot_rows.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/wire.h"

namespace functions::fx {
namespace {

std::optional<QDate> as_date(const QString& raw)
{
    // Parsing the first ten characters alone would accept a longer string, so the size check turns
    // away a date with a time after it.
    const QDate d = QDate::fromString(raw.left(10), Qt::ISODate);
    return d.isValid() && raw.size() == 10 ? std::optional<QDate>(d) : std::nullopt;
}

QString band_of(const Json& row)
{
    // An empty board_group counts as absent and falls through to group.
    if (const std::optional<QString> g = wire::text(row, "board_group"); g && !g->isEmpty()) return *g;
    if (const std::optional<QString> g = wire::text(row, "group"); g && !g->isEmpty()) return *g;
    return QStringLiteral("Other");
}

}  // namespace

// A category that was not readable gives nullopt, while a published 0 comes back as 0.
std::optional<double> CotMarket::value(const QString& category) const
{
    const auto it = values.constFind(category);
    return it == values.constEnd() ? std::nullopt : std::optional<double>(*it);
}

std::optional<QString> cot_link_command(const std::optional<QString>& link)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9._]+$"));
    if (!link || link->isEmpty()) return std::nullopt;
    // The split is at the first colon; a second one stays in the value and fails the token
    // pattern.
    const qsizetype colon = link->indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    const QString space = link->left(colon);
    const QString value = link->mid(colon + 1).trimmed();
    if (value.isEmpty() || !token.match(value).hasMatch()) return std::nullopt;
    if (space == QLatin1String("macro")) return QStringLiteral("ECWB ") + value;
    if (space == QLatin1String("commodity")) return value + QStringLiteral(":COMM GP");
    if (space == QLatin1String("index")) {
        const qsizetype dot = value.indexOf(QLatin1Char('.'));
        const QString code = dot < 0 ? value : value.left(dot);
        QString exchange = dot < 0 ? QString() : value.mid(dot + 1);
        // Both "index:ABC" and "index:ABC." end up as "ABC:INDX GP", while "index:ABC.X" gives
        // "ABC:X GP".
        if (exchange.isEmpty()) exchange = QStringLiteral("INDX");
        // The split was at the first dot, so "A.B.C" leaves "B.C" as the exchange and is refused.
        if (code.isEmpty() || exchange.contains(QLatin1Char('.'))) return std::nullopt;
        return QStringLiteral("%1:%2 GP").arg(code, exchange);
    }
    return std::nullopt;
}

QString fmt_signed_contracts(const WireValue& value)
{
    const std::optional<double> v = to_float(value);
    if (!v) return MISSING_TEXT;
    // Rounding comes before the sign is chosen: -0.4 becomes negative zero, which is not below 0,
    // and shows as "+0" rather than "-0".
    const double r = std::round(*v);
    return (r < 0 ? QStringLiteral("-") : QStringLiteral("+")) + fmt_number(std::abs(r), 0, true);
}


QString fmt_contracts(const WireValue& value) { return fmt_number(value, 0, true); }

CotLatest read_cot_latest(const Json& answer)
{
    CotLatest out;
    const Json& rows = wire::list(answer, "markets");
    // This looks at the raw rows, before the family filter, so an answer holding only unsupported
    // families gives no markets but is not out of shape.
    out.out_of_shape = !answer.is_object() ||
                       (!rows.empty() && std::none_of(rows.begin(), rows.end(), [](const Json& r) { return wire::text(r, "report").has_value(); }));
    out.report_date = as_date(wire::text_or_empty(answer, "report_date"));
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        CotMarket m;
        m.report = wire::text_or_empty(row, "report");
        if (!positioning::SPEC.contains(m.report)) continue;
        m.code = wire::text_or_empty(row, "code");
        m.name = wire::text_or_empty(row, "name");
        m.label = wire::text_or_empty(row, "label");
        if (m.label.isEmpty()) m.label = m.name;
        if (m.label.isEmpty()) m.label = m.code;
        m.group = band_of(row);
        m.units = wire::text(row, "contract_units");
        m.link = wire::text(row, "link");
        const Json& values = wire::object_or_empty(row, "values");
        for (auto it = values.begin(); it != values.end(); ++it)
            if (const std::optional<double> v = to_float(it.value())) m.values.insert(QString::fromStdString(it.key()), *v);
        out.markets.push_back(std::move(m));
    }
    return out;
}

CotHistory read_cot_history(const Json& answer)
{
    CotHistory out;
    std::vector<std::optional<QDate>> days;
    // An unreadable date keeps its place as nullopt, because values are matched to dates by index.
    for (const Json& d : wire::list(answer, "dates")) days.push_back(as_date(wire::text_or_empty(d)));
    // Dates none of which reads are an answer out of shape, not a market without history.
    out.out_of_shape = !answer.is_object() || !wire::object(answer, "series") ||
                       (!days.empty() && std::none_of(days.begin(), days.end(), [](const auto& d) { return d.has_value(); }));
    const Json& series = wire::object_or_empty(answer, "series");
    for (auto it = series.begin(); it != series.end(); ++it) {
        if (!it.value().is_array()) continue;
        std::vector<positioning::Point> points;
        // With lists of unequal length only the common part is paired: 5 dates and 3 values give
        // at most 3 points.
        const std::size_t n = std::min(days.size(), it.value().size());
        for (std::size_t i = 0; i < n; ++i) {
            const std::optional<double> v = to_float(it.value()[i]);
            if (days[i] && v) points.push_back({*days[i], *v});
        }
        if (!points.empty()) out.categories.insert(QString::fromStdString(it.key()), std::move(points));
    }
    return out;
}

}  // namespace functions::fx
