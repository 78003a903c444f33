#include "payloads/board_payloads.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include "core/wire.h"

namespace {

using payload_reading::number_map;
using payload_reading::numbers;

}  // namespace

const QStringList& BOARD_WINDOWS()
{
    static const QStringList windows = {QStringLiteral("1d"), QStringLiteral("1w"), QStringLiteral("1m"),
                                        QStringLiteral("ytd")};
    return windows;
}

const IndexCloses* IndexClosesBoard::find(const QString& code) const
{
    for (const IndexCloses& i : indices)
        if (i.code == code) return &i;
    return nullptr;
}

const FxRow* FxReturns::find(const QString& currency) const
{
    for (const FxRow& r : currencies)
        if (r.currency == currency) return &r;
    return nullptr;
}

const CommodityRow* CommodityReturns::find(const QString& code) const
{
    for (const CommodityRow& r : returns)
        if (r.code == code) return &r;
    return nullptr;
}

QList<CommodityWindows> join_commodity_windows(const QList<std::pair<QString, CommodityReturns>>& answers)
{
    QList<CommodityWindows> out;
    QHash<QString, qsizetype> at;
    for (const auto& [window, answer] : answers) {
        for (const CommodityRow& r : answer.returns) {
            auto it = at.constFind(r.code);
            if (it == at.constEnd()) {
                it = at.insert(r.code, out.size());
                out.push_back({r, {}});
            }
            CommodityWindows& joined = out[*it];
            joined.change_pct.insert(window, r.change_pct);
            if (r.has_closes && !joined.row.has_closes) {
                joined.row.closes = r.closes;
                joined.row.has_closes = true;
            }
        }
    }
    return out;
}

IndexClosesBoard read_index_closes(const Json& answer)
{
    IndexClosesBoard out;
    for (const Json& row : wire::list(answer, "indices")) {
        if (!row.is_object()) continue;
        out.indices.push_back({wire::text_or_number(row, "code").value_or(QString()), numbers(row, "closes")});
    }
    return out;
}

FxReturns read_fx_returns(const Json& answer)
{
    FxReturns out;
    out.base = wire::text_or_number(answer, "base").value_or(QString());
    out.date = wire::text_or_number(answer, "date").value_or(QString());
    for (const Json& row : wire::list(answer, "currencies")) {
        if (!row.is_object()) continue;
        out.currencies.push_back({wire::text_or_number(row, "currency").value_or(QString()), wire::number(row, "spot"),
                                  number_map(row, "change_pct"), numbers(row, "closes")});
    }
    return out;
}

CommodityReturns read_commodity_returns(const Json& answer)
{
    CommodityReturns out;
    out.start = wire::text_or_number(answer, "start").value_or(QString());
    out.end = wire::text_or_number(answer, "end").value_or(QString());
    if (const Json* c = wire::object(answer, "coverage")) {
        out.with_data = wire::integer(*c, "with_data").value_or(0);
        out.entries = wire::integer(*c, "entries").value_or(0);
    }
    for (const Json& row : wire::list(answer, "returns")) {
        if (!row.is_object()) continue;
        CommodityRow r;
        r.code = wire::text_or_number(row, "code").value_or(QString());
        r.name = wire::text_or_number(row, "name").value_or(QString());
        r.currency = wire::text_or_number(row, "currency").value_or(QString());
        r.group = wire::text_or_number(row, "group").value_or(QString());
        r.unit = wire::text_or_number(row, "unit").value_or(QString());
        r.last = wire::number(row, "last");
        r.change_pct = wire::number(row, "change_pct");
        r.date = wire::text_or_number(row, "date").value_or(QString());
        r.security_id = wire::integer(row, "security_id");
        const Json* closes = wire::member(row, "closes");
        r.has_closes = closes && closes->is_array();
        r.closes = numbers(row, "closes");
        out.returns.push_back(std::move(r));
    }
    return out;
}
