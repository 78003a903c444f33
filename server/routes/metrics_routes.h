#pragma once
// The nightly metrics snapshot and the value-driver history of a listed stock:
//   GET /v1/securities/{id}/metrics            ?tax=effective|cash|marginal
//   GET /v1/securities/{id}/metrics/history    ?period=annual|quarterly|ttm &tax= &limit=N
// Both need a bearer token. Indices and commodities have no fundamentals: both paths answer
// 404 for them. Price-based metrics are computed from the same split-adjusted daily bars
// that /eod serves, so the terminal's own figures agree with the snapshot; the fundamentals
// are generated per security id and are the same in every run. Numbers are served partly as
// JSON numbers and partly as decimal text.
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

namespace metrics {

// Why a read has no answer.
enum class Miss { NoSecurity, NoFundamentals };

// The fiscal period ends of a stock that have been reported by `today`, newest first: the
// calendar year ends for "annual", the calendar quarter ends for "quarterly" and "ttm". A
// period counts as reported 45 days (quarters) or 60 days (years) after its end. At most
// `count` of them. Any statement history of the same security must use these days.
std::vector<QDate> period_ends(const QString& period, QDate today, int count);

// The MetricsSnapshot of a stock as of `today`. `tax` is "effective", "cash" or "marginal".
std::optional<Json> snapshot(qint64 security_id, const QString& tax, QDate today, Miss* miss = nullptr);

// The MetricsHistory of a stock: `period` "annual", "quarterly" or "ttm"; at most `limit`
// periods, the newest ones, newest first.
std::optional<Json> history(qint64 security_id, const QString& period, const QString& tax, int limit,
                            QDate today, Miss* miss = nullptr);

}  // namespace metrics
