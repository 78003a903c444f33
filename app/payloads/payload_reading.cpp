/*
 * Flattens object and list members into Qt and standard containers, keeping unreadable map entries
 * as missing values but dropping unreadable list elements.
 */
#include "payloads/payload_reading.h"

#include <nlohmann/json.hpp>

#include "core/wire.h"

namespace payload_reading {

NumberMap number_map(const Json& parent, std::string_view key)
{
    NumberMap out;
    if (const Json* m = wire::object(parent, key))
        for (auto it = m->begin(); it != m->end(); ++it)
            out.insert(QString::fromStdString(it.key()), wire::number(it.value()));
    return out;
}

// Skipping closes the gaps, [1.5, null, 2] giving two values, so an index here need not match the
// served position.
std::vector<double> numbers(const Json& parent, std::string_view key)
{
    std::vector<double> out;
    for (const Json& v : wire::list(parent, key))
        if (const auto n = wire::number(v)) out.push_back(*n);
    return out;
}

QStringList texts(const Json& parent, std::string_view key)
{
    QStringList out;
    for (const Json& v : wire::list(parent, key))
        if (const auto t = wire::text(v)) out << *t;
    return out;
}

}  // namespace payload_reading
