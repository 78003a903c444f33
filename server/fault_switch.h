#pragma once
// Faults a test can switch on for any path of the running server (test routes only), so a
// client's error paths meet the real server failing the way a broken one would:
//   "500"          the answer is a 500 {"detail": "injected fault"} (the route does not run)
//   "stall"        the answer comes `stall_ms` late, or never (held until the client leaves)
//   "truncate"     the body is cut to half its length (framed as such: the JSON is incomplete)
//   "wrong_types"  every text, number and truth value in the JSON body has another type
// A fault matches by path (a pattern with "<arg>" segments, or a prefix of the path as sent)
// and optionally by method; it holds until cleared, or for `count` requests.
#include "server/http/http_message.h"
#include "server/http/http_router.h"

#include <QMutex>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

enum class FaultKind { ServerError, Stall, Truncate, WrongTypes };

struct Fault {
    int id = 0;
    FaultKind kind = FaultKind::ServerError;
    QString pattern;              // matched segment by segment ("<arg>": any segment); or
    QByteArray prefix;            // a prefix of the path as sent (percent-encoded)
    QByteArray method;            // "GET", ...; empty: every method (HEAD counts as GET)
    int stall_ms = HttpResponse::NEVER;
    int remaining = -1;           // requests left to fault; -1: until cleared
};

class FaultSwitch {
public:
    // Reads a fault from a request body:
    //   {"path": "/v1/securities/<arg>/eod" | "prefix": "/v1/securities/",
    //    "kind": "500" | "stall" | "truncate" | "wrong_types",
    //    "method": "GET", "stall_ms": 5000, "count": 1}
    // None with the reason in `error` for a malformed one.
    static std::optional<Fault> parse(const nlohmann::ordered_json& body, QString* error);
    static nlohmann::ordered_json to_json(const Fault& fault);

    // Switches a fault on; answers its id. The newest fault that matches a request applies.
    int add(Fault fault);
    void clear();
    std::vector<Fault> list() const;

    // The fault that applies to a request (one of its uses counted), or none.
    std::optional<Fault> take(const HttpRequest& request);

private:
    mutable QMutex mutex_;
    std::vector<Fault> faults_;
    int next_id_ = 1;
};

// The answer as the fault changes it (the server error itself is made by the caller).
HttpResponse apply_fault(const Fault& fault, HttpResponse response);

// The JSON value with every string, number and boolean replaced by a value of another type
// (text becomes 0, numbers become non-numeric text, booleans become text); objects and
// lists keep their shape.
nlohmann::ordered_json with_wrong_types(const nlohmann::ordered_json& value);
