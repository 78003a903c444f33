#pragma once
// The live quote stream: WebSocket /v1/stream on the HTTP port.
//
// The upgrade is taken only with a valid "Authorization: Bearer TOKEN" header; any other
// upgrade to the path is refused with 401 before the handshake. Each socket keeps the id set
// of the last subscribe message it sent ({"op":"subscribe","ids":[...]}) and receives quote
// messages for those ids, round-robin, at a fixed number of messages per second (the
// --quote-rate option). An id whose exchange is shut gets its last close once, in mode "eod",
// and nothing more until its market opens. The token is checked again on every subscribe message, and every
// socket of a session is closed when the session ends (sign-out, password change, reset).
//
// With the test routes, POST /test/stream/drop closes every socket (as a server going away),
// and a test fault switched on for /v1/stream refuses every upgrade while it holds.
#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <optional>

struct Quote;

namespace stream {

// The ids of a client message when it is a subscribe message ({"op":"subscribe","ids":[...]}
// with integer ids), duplicates dropped in first-seen order; none for anything else.
std::optional<QList<qint64>> parse_subscribe(const QByteArray& message);

// The `n`-th quote message of a socket for one security, stamped `now`. While its exchange is
// trading (`live`): `base` (the latest quote) moved by a small step that depends on the id and
// `n` alone, in mode "live". Otherwise the last close as it is, in mode "eod".
QByteArray quote_message(const Quote& base, quint64 n, const QDateTime& now, bool live = true);

}  // namespace stream
