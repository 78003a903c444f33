#pragma once
// One security as the server describes it: the JSON object kept whole, exactly as it arrived
// (members the client does not read included), wherever it goes.
#include <QString>

#include <memory>
#include <optional>

#include "core/json.h"

class SecuritySummary {
public:
    SecuritySummary();  // an empty object
    explicit SecuritySummary(const Json& object);

    const Json& json() const { return *json_; }

    // A whole number within 64 bits (wire::integer); an id out of range, fractional or
    // non-finite reads as missing.
    std::optional<long long> id() const;
    QString ticker() const;
    QString exchange() const;
    QString symbol() const;
    QString name() const;
    QString currency() const;
    // Empty when the summary carries no type (cached by old clients): every gate passes then.
    QString type() const;

    // Member as text, empty when absent or not text.
    QString text_member(const char* key) const;

    bool operator==(const SecuritySummary& other) const;

private:
    std::shared_ptr<const Json> json_;
};
