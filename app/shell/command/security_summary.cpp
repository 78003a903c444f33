/*
 * Wraps one JSON object behind a shared pointer to const, so copies of a summary share the data
 * and none can alter it. The accessors read members at each call and keep no parsed copies,
 * leaving unknown members intact for whoever stores json() again.
 */
#include "shell/command/security_summary.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

SecuritySummary::SecuritySummary()
    : json_(std::make_shared<const Json>(Json::object()))
{
}

// Anything but an object, such as null or an array, is replaced by {}, so the accessors have an
// object to read.
SecuritySummary::SecuritySummary(const Json& object)
    : json_(std::make_shared<const Json>(object.is_object() ? object : Json::object()))
{
}

std::optional<long long> SecuritySummary::id() const
{
    return wire::integer(*json_, "id");
}

QString SecuritySummary::text_member(const char* key) const
{
    return wire::text_or_empty(*json_, key);
}

QString SecuritySummary::ticker() const { return text_member("ticker"); }
QString SecuritySummary::exchange() const { return text_member("exchange"); }
QString SecuritySummary::symbol() const { return text_member("symbol"); }
QString SecuritySummary::name() const { return text_member("name"); }
QString SecuritySummary::currency() const { return text_member("currency"); }
QString SecuritySummary::type() const { return text_member("type"); }

bool SecuritySummary::operator==(const SecuritySummary& other) const
{
    // Compares contents, not pointers, and member order counts here; navigation states use
    // same_json to ignore it.
    return *json_ == *other.json_;
}
