#pragma once
// Price history reads of the stand-in:
//   GET /v1/securities/{id}/eod        ?adjusted=split|total|raw &from=YYYY-MM-DD
//   GET /v1/securities/{id}/intraday   ?sessions=1|5|15|90
//   GET /v1/indices/{id}/eod           ?from=YYYY-MM-DD
//   GET /v1/indices                    the configured index list
//   GET /v1/indices/returns            the world index board's stored returns
//   GET /v1/indices/board/closes       ?days=N trailing closes of the same board
// Every path needs a bearer token. Numbers are served partly as JSON numbers and partly as
// decimal text, as the real feed does.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace prices {

// The EodPayload of a security: `adjusted` is "split", "total" or "raw"; bars from `from`
// (none: the whole history) up to `today`. None for an unknown id.
std::optional<Json> eod_payload(qint64 security_id, const QString& adjusted, std::optional<QDate> from,
                                QDate today);
// The IntradayPayload of the last `sessions` sessions that printed by `now` (UTC).
std::optional<Json> intraday_payload(qint64 security_id, int sessions, const QDateTime& now);
// The IndexBoard: the configured indices in board order, an index that is not set up as a
// security with a null id.
Json index_board();
// The IndexReturns board as of `today`; `ytd_cur` restates the year to date in dollars
// through the reference rates.
Json index_returns(QDate today);
// The IndexClosesBoard: each index's closes over the last `days` calendar days.
Json index_closes(int days, QDate today);

}  // namespace prices
