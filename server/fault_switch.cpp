/*
 * Keeps a mutex-guarded list of faults and turns them into altered HTTP responses. A JSON body
 * goes through parse, which validates it without touching the list, and add then stores the result
 * under a fresh id. For a request, take picks the matching fault and uses up one of its counts,
 * and apply_fault changes a response according to the copy it returned. Both parse and to_json go
 * through kind_text, so the names read and written stay the same.
 */
#include "server/fault_switch.h"

#include <nlohmann/json.hpp>

#include <QMutexLocker>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

// The longest stall a fault may ask for (a stall without a time never answers).
constexpr int MAX_STALL_MS = 10 * 60 * 1000;
// Faults switched on at once.
constexpr std::size_t MAX_FAULTS = 100;

const char* kind_text(FaultKind kind)
{
    switch (kind) {
    case FaultKind::ServerError: return "500";
    case FaultKind::Stall: return "stall";
    case FaultKind::Truncate: return "truncate";
    case FaultKind::WrongTypes: return "wrong_types";
    }
    return "500";
}

// Searches the kinds by their kind_text name, so a new kind must be added to this list as well as
// to the switch above.
std::optional<FaultKind> kind_of(const std::string& text)
{
    for (FaultKind k : {FaultKind::ServerError, FaultKind::Stall, FaultKind::Truncate, FaultKind::WrongTypes})
        if (text == kind_text(k)) return k;
    return std::nullopt;
}

bool matches(const Fault& fault, const HttpRequest& request)
{
    if (!fault.method.isEmpty()) {
        // HEAD is compared as GET, so a fault set for GET also hits HEAD requests.
        const QByteArray method = request.method == HttpMethod::Head ? QByteArrayLiteral("GET") : request.method_token;
        if (method != fault.method) return false;
    }
    // A prefix is tested against the raw path and wins over a pattern, which is matched by
    // segments. A pattern that does not parse matches nothing.
    if (!fault.prefix.isEmpty()) return request.raw_path().startsWith(fault.prefix);
    const std::optional<PathPattern> pattern = PathPattern::parse(fault.pattern);
    return pattern && pattern->matches(request.segments());
}

}  // namespace

std::optional<Fault> FaultSwitch::parse(const Json& body, QString* error)
{
    auto refuse = [error](const QString& why) {
        if (error) *error = why;
        return std::optional<Fault>();
    };
    if (!body.is_object()) return refuse(QStringLiteral("a JSON object is required"));
    Fault fault;
    const auto kind = body.find("kind");
    if (kind == body.end() || !kind->is_string() || !kind_of(kind->get<std::string>()))
        return refuse(QStringLiteral("kind must be 500, stall, truncate or wrong_types"));
    fault.kind = *kind_of(kind->get<std::string>());

    const auto path = body.find("path");
    const auto prefix = body.find("prefix");
    // True when both keys are missing or both are present, so exactly one must be given.
    if ((path == body.end()) == (prefix == body.end()))
        return refuse(QStringLiteral("give either path or prefix"));
    if (path != body.end()) {
        if (!path->is_string() || !PathPattern::parse(QString::fromStdString(path->get<std::string>())))
            return refuse(QStringLiteral("path must be a pattern starting with /"));
        fault.pattern = QString::fromStdString(path->get<std::string>());
    } else {
        if (!prefix->is_string() || prefix->get<std::string>().empty() || prefix->get<std::string>()[0] != '/')
            return refuse(QStringLiteral("prefix must start with /"));
        fault.prefix = QByteArray::fromStdString(prefix->get<std::string>());
    }

    if (const auto method = body.find("method"); method != body.end() && !method->is_null()) {
        if (!method->is_string() || method->get<std::string>().empty() || method->get<std::string>().size() > 16)
            return refuse(QStringLiteral("method must be a method name"));
        fault.method = QByteArray::fromStdString(method->get<std::string>()).toUpper();
    }
    if (const auto ms = body.find("stall_ms"); ms != body.end() && !ms->is_null()) {
        // The type test must come first, because get throws on a value that is not a number. A
        // float such as 5.0 is refused too.
        if (!ms->is_number_integer() || ms->get<qint64>() < 0 || ms->get<qint64>() > MAX_STALL_MS)
            return refuse(QStringLiteral("stall_ms must be 0 to %1").arg(MAX_STALL_MS));
        fault.stall_ms = static_cast<int>(ms->get<qint64>());
    }
    if (const auto count = body.find("count"); count != body.end() && !count->is_null()) {
        if (!count->is_number_integer() || count->get<qint64>() < 1 || count->get<qint64>() > 1000000)
            return refuse(QStringLiteral("count must be a whole number of at least 1"));
        fault.remaining = static_cast<int>(count->get<qint64>());
    }
    return fault;
}

Json FaultSwitch::to_json(const Fault& fault)
{
    Json j = Json::object();
    j["id"] = fault.id;
    j["kind"] = kind_text(fault.kind);
    if (!fault.prefix.isEmpty())
        j["prefix"] = fault.prefix.toStdString();
    else
        j["path"] = fault.pattern.toStdString();
    j["method"] = fault.method.isEmpty() ? Json(nullptr) : Json(fault.method.toStdString());
    if (fault.kind == FaultKind::Stall)
        j["stall_ms"] = fault.stall_ms == HttpResponse::NEVER ? Json(nullptr) : Json(fault.stall_ms);
    // A negative count means no limit and is written as null. Otherwise this is the number of uses
    // left, not the number first asked for.
    j["count"] = fault.remaining < 0 ? Json(nullptr) : Json(fault.remaining);
    return j;
}

int FaultSwitch::add(Fault fault)
{
    QMutexLocker lock(&mutex_);
    // The list is in order of adding, so at 100 faults the front one dropped here is the oldest.
    if (faults_.size() >= MAX_FAULTS) faults_.erase(faults_.begin());
    // Overwrites whatever id the caller set. Doing so under the lock keeps ids distinct between
    // threads.
    fault.id = next_id_++;
    faults_.push_back(std::move(fault));
    return faults_.back().id;
}

void FaultSwitch::clear()
{
    QMutexLocker lock(&mutex_);
    faults_.clear();
}

std::vector<Fault> FaultSwitch::list() const
{
    QMutexLocker lock(&mutex_);
    return faults_;
}

// Searches from the newest fault back, so a later fault overrides an earlier one matching the same
// request.
std::optional<Fault> FaultSwitch::take(const HttpRequest& request)
{
    QMutexLocker lock(&mutex_);
    for (auto it = faults_.rbegin(); it != faults_.rend(); ++it) {
        if (!matches(*it, request)) continue;
        Fault used = *it;
        // The copy is taken first because erase destroys the element. With a count of 2, the first
        // use leaves 1 and the second reaches 0 and removes the fault; a negative count is never
        // lowered. The base of the next reverse iterator points at this same element.
        if (it->remaining > 0 && --it->remaining == 0) faults_.erase(std::next(it).base());
        return used;
    }
    return std::nullopt;
}

// Recurses through objects and arrays, keeping keys, order and length, and changes only the
// leaves. For example {"a":1,"b":"x","c":null} becomes {"a":"not a number","b":0,"c":null}.
Json with_wrong_types(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = with_wrong_types(it.value());
        return out;
    }
    case Json::value_t::array: {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(with_wrong_types(item));
        return out;
    }
    case Json::value_t::string: return Json(0);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return Json("not a number");
    case Json::value_t::boolean: return Json(value.get<bool>() ? "yes" : "no");
    default: return value;
    }
}

HttpResponse apply_fault(const Fault& fault, HttpResponse response)
{
    switch (fault.kind) {
    case FaultKind::ServerError:
        break;
    case FaultKind::Stall:
        response.delay_ms = fault.stall_ms;
        break;
    case FaultKind::Truncate:
        // Integer division rounds down: a body of 101 bytes keeps 50, and one of a single byte
        // becomes empty.
        response.body.truncate(response.body.size() / 2);
        break;
    case FaultKind::WrongTypes: {
        const Json parsed = Json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
        // With exceptions turned off, a body that is not JSON parses to a discarded value and is
        // left as it was.
        if (parsed.is_discarded()) break;
        const std::string text = with_wrong_types(parsed).dump(-1, ' ', false, Json::error_handler_t::replace);
        response.body = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        break;
    }
    }
    return response;
}
