/*
 * Turns the server's backtest answer into a BacktestResult and formats signal values.
 * read_backtest() walks the answer section by section, and a section or field that is absent
 * leaves its member empty, or 0 for with_prices, so one gap does not discard the rest. The series
 * stay as text and the statistics become optional numbers. fmt_signal() stands apart from the
 * reading and works on a single value.
 */
#include "functions/tools/eqbt_payload.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/formatters.h"
#include "core/wire.h"

namespace functions::tools {
namespace {

// A served value as text for the export: numbers and decimal text that read, else "".
QString value_text(const Json& value)
{
    // The number is read only as a test; the text returned is the served one, so its digits do not
    // pass through a double.
    if (!wire::number(value)) return {};
    return wire::text_or_number(value).value_or(QString()).trimmed();
}

// Gives one entry per input item: with values set, an unreadable one becomes "" instead of being
// skipped, which keeps later entries at their own index.
QList<QString> texts(const Json& list, bool values)
{
    QList<QString> out;
    out.reserve(qsizetype(list.size()));
    for (const Json& v : list) out.push_back(values ? value_text(v) : wire::text_or_empty(v));
    return out;
}

}  // namespace

BacktestResult read_backtest(const Json& answer)
{
    BacktestResult r;
    r.dates = texts(wire::list(answer, "dates"), false);
    r.equity = texts(wire::list(answer, "equity"), true);
    r.benchmark = texts(wire::list(answer, "benchmark"), true);
    if (const Json* s = wire::object(answer, "stats")) {
        r.total_return = wire::number(*s, "total_return");
        r.cagr = wire::number(*s, "cagr");
        r.vol = wire::number(*s, "vol");
        r.sharpe = wire::number(*s, "sharpe");
        r.max_drawdown = wire::number(*s, "max_drawdown");
        r.avg_turnover = wire::number(*s, "avg_turnover");
        if (const auto n = wire::integer(*s, "rebalances")) r.rebalances = QString::number(*n);
    }
    // A position with missing fields is still kept, with those fields empty.
    for (const Json& h : wire::list(answer, "holdings")) {
        BacktestRebalance b;
        b.date = wire::text_or_empty(h, "date");
        for (const Json& p : wire::list(h, "positions"))
            b.positions.push_back({wire::integer(p, "security_id"), wire::number(p, "weight"), wire::number(p, "signal_value")});
        r.holdings.push_back(std::move(b));
    }
    if (const Json* a = wire::object(answer, "assumptions")) {
        r.currency = wire::text_or_number(*a, "currency").value_or(QString());
        r.basis = wire::text_or_number(*a, "basis").value_or(QString());
        r.signal_delay = wire::text_or_number(*a, "signal_delay").value_or(QString());
        r.survivorship = wire::text_or_number(*a, "survivorship").value_or(QString());
        r.metric = wire::text_or_number(*a, "metric").value_or(QString());
        r.stepping = wire::text_or_number(*a, "stepping").value_or(QString());
        r.lag_days = wire::integer(*a, "lag_days");
    }
    r.from_effective = wire::text_or_empty(answer, "from_effective");
    r.to_effective = wire::text_or_empty(answer, "to_effective");
    if (const Json* c = wire::object(answer, "coverage")) {
        r.universe = wire::integer(*c, "universe");
        r.with_prices = wire::integer(*c, "with_prices").value_or(0);
    }
    return r;
}

QString fmt_signal(std::optional<double> value)
{
    if (!value || !std::isfinite(*value)) return MISSING_TEXT;
    QString text = QString::number(*value, 'g', 4);
    // The exponent form has no run of digits to group and would be broken by the code below: 12346
    // gives "1.235e+04" and returns here.
    if (text.contains(QLatin1Char('e'))) return text;
    // Thousands separators in the whole part (below 10,000 only a single one is possible).
    const bool negative = text.startsWith(QLatin1Char('-'));
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString whole = text.mid(negative ? 1 : 0, (dot < 0 ? text.size() : dot) - (negative ? 1 : 0));
    const QString rest = dot < 0 ? QString() : text.mid(dot);
    // Works from the right on the digits alone, the sign having been cut off: -1234.6 rounds to
    // "-1235", whole is "1235", the comma goes in at 1 and the result is "-1,235".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + rest;
}

}  // namespace functions::tools
