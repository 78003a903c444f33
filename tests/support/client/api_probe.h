#pragma once
// A barrier over the request client, for checks that nothing more comes of requests a server
// has already answered.
#include <QString>

class ApiClient;

// Sends GET `path` (any answer will do) through `api` under a requester of its own and runs
// the event loop until its answer (or its failure) has been delivered. Every client hands its
// answers to the GUI thread through one queue, so answers that were on the wire before the
// probe was sent have been delivered to their requesters, or dropped, by then. Call it once
// the server has answered the requests in question (the stand-in's log, a fake server's
// record). False when the probe itself got no answer within `timeout_ms`.
bool probe_answered(ApiClient& api, const QString& path = QStringLiteral("/health"), int timeout_ms = 10000);
