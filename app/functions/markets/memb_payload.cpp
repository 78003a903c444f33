/*
 * Turns a membership answer into typed rows in served order and builds the command that opens a
 * resolved member. Fields that do not read are left empty, so one bad field does not cost the row.
 */
#include "functions/markets/memb_payload.h"

#include <nlohmann/json.hpp>

#include "shell/command/command.h"
#include "shell/command/security_summary.h"
#include "core/wire.h"

namespace functions::markets {

IndexMembersPayload read_index_members(const Json& answer)
{
    IndexMembersPayload out;
    if (!answer.is_object()) return out;
    const auto text = [](const Json& j, std::string_view key) { return wire::text_or_empty(j, key); };
    out.asof = text(answer, "asof");
    if (const Json* coverage = wire::object(answer, "coverage")) {
        out.members_count = wire::integer(*coverage, "members");
        out.resolved = wire::integer(*coverage, "resolved");
    }
    for (const Json& m : wire::list(answer, "members")) {
        // An element that is no object is skipped, so the list can be shorter than the served
        // count.
        if (!m.is_object()) continue;
        IndexMember member;
        member.ticker = text(m, "ticker");
        member.exchange = text(m, "exchange");
        member.name = text(m, "name");
        member.sector = text(m, "sector");
        member.industry = text(m, "industry");
        member.weight = wire::number(m, "weight");
        member.security_id = wire::integer(m, "security_id");
        out.members.push_back(std::move(member));
    }
    return out;
}

std::optional<QString> member_command(const IndexMember& member)
{
    // The id only proves that the member was matched; the command itself is made from ticker and
    // exchange, so all three are required.
    if (!member.security_id || member.ticker.isEmpty() || member.exchange.isEmpty()) return std::nullopt;
    return format_command(member.ticker, member.exchange, QStringLiteral("DES"));
}

}  // namespace functions::markets
