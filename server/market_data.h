#pragma once
// Deterministic market data for the stand-in: daily bars, intraday bars and quotes generated
// per security id.
//
// Each stock's close follows a mean-reverting random walk in log price around its level,
// kept within a fixed band, stepped one trading day of its exchange's calendar at a time from
// its first session (its listing, or the start of the stored window when it listed before).
// Its daily move is its market's move times a beta of its own, plus its sector's and its
// industry's moves and its own; the markets share a world move. An index kept with its
// members moves as they do at the published weights (a price-weighted one as their price
// sum), so its day change is its members' weighted changes; the other indices move with
// their market. Every draw is seeded from the security id (or the market, sector or
// industry) and the date alone, so a bar for a given date is the same in every requested
// range and in every run. A session's intraday bars are drawn
// minute by minute inside its daily bar and its exchange's hours, and add up to it.
#include <QDate>
#include <QDateTime>

#include <optional>
#include <vector>

struct DailyBar {
    QDate date;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    qint64 volume = 0;
};

struct IntradayBar {
    QDateTime ts;  // the bar's start in the exchange's zone; the closing stamp is at the close
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    std::optional<qint64> volume;  // none on the closing stamp
};

struct Quote {
    qint64 security_id = 0;
    QDate date;          // session the price belongs to
    double price = 0;
    double prev_close = 0;
    double change = 0;     // price - prev_close
    double change_pct = 0; // percent
    double open = 0;
    double high = 0;
    double low = 0;
    qint64 volume = 0;
    QDateTime as_of;     // UTC
};

namespace market_data {

// First day of the stored history window: no security has bars before it.
QDate epoch();

// A security's first bar: the first trading day on or after its listing, or after the epoch
// when it listed before. Invalid for an unknown id.
QDate first_session(qint64 security_id);

// The last trading day of the security's exchange whose session had opened by `now`: a day's
// bar exists from its exchange's open on. Invalid for an unknown id.
QDate last_opened_session(qint64 security_id, const QDateTime& now);

// Bars of the trading days of the security's exchange from `from` to `to` inclusive as the
// stand-in's clock sees them: never past `today`, never for a session that has not opened yet,
// and a session still running as far as it has printed (its close the latest price). Never
// before the security's first session; ascending. Empty for an unknown id or an empty range.
std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to, QDate today);
// Same, with the clock's date.
std::vector<DailyBar> daily_bars(qint64 security_id, QDate from, QDate to);

// The generated bars from `from` to `to`, every day whole whatever the clock reads: the
// history that daily_bars slices and the session paths are drawn inside.
std::vector<DailyBar> whole_bars(qint64 security_id, QDate from, QDate to);
// The last day daily_bars(security_id, ..., today) may hold at `now`: whole bars through it,
// with the newest cut by running_bar while its session runs, are what daily_bars answers.
QDate bars_through(qint64 security_id, QDate today, const QDateTime& now);
// Whether the session of `day` on the security's exchange is running at `now`.
bool running(qint64 security_id, QDate day, const QDateTime& now);
// The whole bar of a running session cut to what its minutes have printed by `now`.
DailyBar running_bar(qint64 security_id, const DailyBar& whole, const QDateTime& now);

// The daily bars of the last `count` sessions that had closed by `now`, ascending (fewer when
// the history is shorter).
std::vector<DailyBar> closed_sessions(qint64 security_id, int count, const QDateTime& now);

// The session of `day` (one of the security's daily bars) in bars `minutes` wide, from the
// open to the close in the exchange's own time: each bar stamped at its start, a bar cut short
// by the midday break or the close, then the closing stamp at the close without volume. The
// bars' volumes add up to the day's and their prices stay inside its range, the first open
// being the day's open and the closing stamp its close; the wider bars of a session are the
// narrower ones merged. Empty for an unknown id, a day the exchange is shut or `minutes` < 1.
std::vector<IntradayBar> intraday_bars(qint64 security_id, const DailyBar& day, int minutes);

// The latest price at `now`: while the security's exchange is in session, the price its
// intraday path has reached by then (flat through a midday break), which is the running
// session's daily bar; otherwise the close of the last session that has opened. `prev_close` is the close of the session before. None for an
// unknown id or a history of fewer than two sessions.
std::optional<Quote> latest_quote(qint64 security_id, const QDateTime& now);

}  // namespace market_data
