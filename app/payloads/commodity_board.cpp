#include "payloads/commodity_board.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

const CommodityEntry* CommodityBoard::entry_of(qint64 id) const
{
    for (const CommodityEntry& e : commodities)
        if (e.security_id && *e.security_id == id) return &e;
    return nullptr;
}

CommodityBoard read_commodity_board(const Json& answer)
{
    CommodityBoard out;
    for (const Json& row : wire::list(answer, "commodities")) {
        if (!row.is_object()) continue;
        CommodityEntry e;
        e.code = wire::text(row, "code").value_or(QString());
        e.name = wire::text(row, "name").value_or(QString());
        e.currency = wire::text(row, "currency").value_or(QString());
        e.unit = wire::text(row, "unit").value_or(QString());
        e.group = wire::text(row, "group").value_or(QString());
        e.last = wire::number(row, "last");
        e.change = wire::number(row, "change");
        e.change_pct = wire::number(row, "change_pct");
        e.date = wire::text(row, "date").value_or(QString());
        e.security_id = wire::integer(row, "security_id");
        out.commodities.push_back(std::move(e));
    }
    return out;
}
