/*
 * Wraps a JSON object as an immutable record and reads typed fields out of it on demand. Both
 * constructors fill the shared pointer with an object, so the readers can look up keys without
 * checking for null.
 */
#include "command/security_summary.h"

#include <nlohmann/json.hpp>

SecuritySummary::SecuritySummary()
    : json_(std::make_shared<const Json>(Json::object()))
{
}

// Anything that is not an object, such as an array or null, becomes an empty object, so every
// field then reads as absent.
SecuritySummary::SecuritySummary(const Json& object)
    : json_(std::make_shared<const Json>(object.is_object() ? object : Json::object()))
{
}

// Accepts an integer, a float without a fraction, or a string holding a whole number: 12.0 gives
// 12 and " 42 " gives 42, while 12.5 gives nothing.
std::optional<long long> SecuritySummary::id() const
{
    auto it = json_->find("id");
    if (it == json_->end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number_float()) {
        double d = it->get<double>();
        if (std::isfinite(d) && d == static_cast<double>(static_cast<long long>(d)))
            return static_cast<long long>(d);
    }
    if (it->is_string()) {
        bool ok = false;
        long long v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return v;
    }
    return std::nullopt;
}

// An absent key and a value that is not a string both read as an empty string, so callers cannot
// tell them apart.
QString SecuritySummary::text_member(const char* key) const
{
    auto it = json_->find(key);
    if (it == json_->end() || !it->is_string()) return QString();
    return QString::fromStdString(it->get<std::string>());
}

QString SecuritySummary::ticker() const { return text_member("ticker"); }
QString SecuritySummary::exchange() const { return text_member("exchange"); }
QString SecuritySummary::symbol() const { return text_member("symbol"); }
QString SecuritySummary::name() const { return text_member("name"); }
QString SecuritySummary::currency() const { return text_member("currency"); }
QString SecuritySummary::type() const { return text_member("type"); }

// Compares the whole objects, so a difference in a key that no accessor reads still makes two
// summaries unequal.
bool SecuritySummary::operator==(const SecuritySummary& other) const
{
    return *json_ == *other.json_;
}
