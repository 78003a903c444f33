/*
 * Turns price, metrics and index answers into payload structs. The readers of parsed Json pull
 * members through wire and leave an unreadable number missing, except in intraday candles, which
 * substitute the close or 0. End-of-day text has a faster path: read_eod_body first lets an
 * EodScanner walk the characters once, and runs the general parser and read_eod only when that
 * gives none. Both paths end in candles and the same ISO day test, so a change to one reading must
 * be made in the other too.
 */
#include "payloads/price_payloads.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/formatters.h"
#include "core/wire.h"
#include "payloads/eod_bar_reading.h"

// Text members are read as served, numbers (a sessions count, a year) as their decimal text.

namespace {

// More sessions than an intraday answer ever spans (years of them).
constexpr qint64 MAX_SESSIONS = 10000;

// Builds an intraday candle around a close the caller has already read. An open, high or low that
// is missing or exactly 0 takes the close, so with a close of 101.5 and an open of 0 the candle
// opens at 101.5. A missing volume becomes 0, which can't be told from a served 0 afterwards.
Candle candle_of(const QString& label, const Json& row, double close)
{
    Candle c;
    c.day = label;
    c.close = close;
    auto price = [&](const char* key) {
        const auto v = wire::number(row, key);
        return v && *v != 0.0 ? *v : close;
    };
    c.open = price("open");
    c.high = price("high");
    c.low = price("low");
    c.volume = wire::number(row, "volume").value_or(0.0);
    return c;
}

// The served sessions count as digits; "—" when it is there but no count a chart can hold
// (a huge, negative, fractional or non-finite number, or text that is none), so a wire
// value never reaches the status line as a number it is not.
QString session_count_text(const Json& answer)
{
    // Absent and null must be sorted out before the integer read, which gives none for them as
    // well and would turn them into the dash.
    if (!wire::member(answer, "sessions") || wire::member(answer, "sessions")->is_null()) return QString();
    const std::optional<qint64> n = wire::integer(answer, "sessions");
    // Both bounds are inclusive: 0 and 10000 print as digits, 10001 and -1 as the dash.
    if (!n || *n < 0 || *n > MAX_SESSIONS) return QStringLiteral("—");
    return QString::number(*n);
}

}  // namespace

std::optional<double> MetricsSnapshot::metric(const QString& key) const
{
    // An unknown key and a key stored without a value give the same result, so callers can't tell
    // them apart.
    const auto it = metrics.find(key);
    return it == metrics.end() ? std::nullopt : *it;
}

QString intraday_label(const QString& ts)
{
    QString label = ts.left(16);
    // The size test guards at(10): a bare day such as "2024-05-02" has 10 characters, so index 10
    // would be out of range. Shorter text passes through unchanged.
    if (label.size() > 10 && label.at(10) == QLatin1Char('T')) label[10] = QLatin1Char(' ');
    return label;
}

EodPayload read_eod(const Json& answer)
{
    EodPayload out;
    // A bar is a trading day with a price: one whose day is no ISO date or whose close does not
    // read is dropped, so an answer of mistyped members reads as no bars rather than as bars
    // at "day 0".
    for (Candle& bar : candles(wire::list(answer, "bars")))
        if (iso_date_days(bar.day)) out.bars.push_back(std::move(bar));
    out.currency = wire::text_or_number(answer, "currency").value_or(QString());
    out.adjusted = wire::text_or_number(answer, "adjusted").value_or(QString());
    return out;
}

IntradayPayload read_intraday(const Json& answer)
{
    IntradayPayload out;
    for (const Json& row : wire::list(answer, "bars")) {
        if (!row.is_object()) continue;
        const auto close = wire::number(row, "close");
        // The close is the one member a bar can't do without, since candle_of falls back on it. A
        // bar without a stamp is still kept, with an empty label.
        if (!close) continue;
        const QString ts = wire::text_or_number(row, "ts").value_or(QString());
        out.bars.push_back(candle_of(intraday_label(ts), row, *close));
    }
    out.currency = wire::text_or_number(answer, "currency").value_or(QString());
    out.interval = wire::text_or_number(answer, "interval").value_or(QString());
    out.requested_interval = wire::text_or_number(answer, "requested_interval").value_or(QString());
    out.sessions = session_count_text(answer);
    out.note = wire::text_or_number(answer, "note").value_or(QString());
    return out;
}

MetricsSnapshot read_metrics(const Json& answer)
{
    MetricsSnapshot out;
    if (const Json* m = wire::object(answer, "metrics"))
        for (auto it = m->begin(); it != m->end(); ++it)
            out.metrics.insert(QString::fromStdString(it.key()), wire::number(it.value()));
    out.price = wire::number(answer, "price");
    out.price_date = wire::text_or_number(answer, "price_date").value_or(QString());
    out.reporting_currency = wire::text_or_number(answer, "reporting_currency").value_or(QString());
    out.ttm_end = wire::text_or_number(answer, "ttm_end").value_or(QString());
    out.tax_convention = wire::text_or_number(answer, "tax_convention").value_or(QString());
    return out;
}

IndexReturns read_index_returns(const Json& answer)
{
    IndexReturns out;
    out.asof = wire::text_or_number(answer, "asof").value_or(QString());
    for (const Json& row : wire::list(answer, "indices")) {
        if (!row.is_object()) continue;
        IndexEntry e;
        e.code = wire::text_or_number(row, "code").value_or(QString());
        e.name = wire::text_or_number(row, "name").value_or(QString());
        e.currency = wire::text_or_number(row, "currency").value_or(QString());
        e.region = wire::text_or_number(row, "region").value_or(QString());
        e.country = wire::text_or_number(row, "country").value_or(QString());
        e.last = wire::number(row, "last");
        e.date = wire::text_or_number(row, "date").value_or(QString());
        e.security_id = wire::integer(row, "security_id");
        // Windows served without a readable value stay in the map as missing; an entry without a
        // returns object keeps an empty map and is still listed.
        if (const Json* r = wire::object(row, "returns"))
            for (auto it = r->begin(); it != r->end(); ++it)
                e.returns.insert(QString::fromStdString(it.key()), wire::number(it.value()));
        out.indices.push_back(std::move(e));
    }
    return out;
}

std::optional<QString> market_of_exchange(const Json* meta, const QString& exchange)
{
    // The empty exchange is refused here because an entry without an exchange member also reads as
    // empty text below and would match it.
    if (!meta || exchange.isEmpty()) return std::nullopt;
    for (const Json& m : wire::list(*meta, "markets")) {
        if (wire::text_or_number(m, "exchange").value_or(QString()) != exchange) continue;
        const QString market = wire::text_or_number(m, "market").value_or(QString());
        // The first matching entry decides: if its market is empty the search ends with none, even
        // when a later entry names the same exchange.
        if (market.isEmpty()) return std::nullopt;
        return market;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// The whole-history answer read from its text.

namespace {

// A cursor over the answer's text that gives up (returns false) at anything outside the
// plain shape; the caller then falls back to the general parser.
class EodScanner {
public:
    // Keeps pointers into the text, not a copy, so the text must outlive the scanner. Reading
    // moves the cursor forward for good, which is why read_eod_text makes a new scanner for each
    // call.
    explicit EodScanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // Walks the top-level object and accepts its members in any order. The rows are collected
    // first and become candles only once the whole text has proved well formed, so a failure near
    // the end never yields a partial history.
    std::optional<EodPayload> read()
    {
        EodPayload out;
        std::optional<QString> currency;
        std::optional<QString> adjusted;
        std::vector<EodBar> rows;
        bool seen_bars = false, seen_currency = false, seen_adjusted = false;
        if (!take('{')) return std::nullopt;
        if (!peek('}')) {
            do {
                std::string_view key;
                if (!string(key) || !take(':')) return std::nullopt;
                if (key == "bars") {
                    // std::exchange sets the flag and returns its former value, so a second "bars"
                    // fails before it can append to the rows of the first.
                    if (std::exchange(seen_bars, true) || !bars(rows)) return std::nullopt;
                } else if (key == "currency") {
                    if (std::exchange(seen_currency, true) || !text_or_null(currency)) return std::nullopt;
                } else if (key == "adjusted") {
                    if (std::exchange(seen_adjusted, true) || !text_or_null(adjusted)) return std::nullopt;
                } else {
                    return std::nullopt;
                }
            } while (take(','));
        }
        if (!take('}')) return std::nullopt;
        blanks();
        // Anything but blanks after the closing brace refuses the text, so two objects in a row
        // are not read as the first one.
        if (p_ != end_) return std::nullopt;
        // As read_eod: a bar needs a close to be a candle and an ISO day to be kept.
        for (Candle& bar : candles(rows))
            if (iso_date_days(bar.day)) out.bars.push_back(std::move(bar));
        out.currency = currency.value_or(QString());
        out.adjusted = adjusted.value_or(QString());
        return out;
    }

private:
    void blanks()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    // Skips blanks but leaves the character itself in place. take, built on it, advances only on a
    // match, so a failed take can be followed by a try for another token.
    bool peek(char c)
    {
        blanks();
        return p_ != end_ && *p_ == c;
    }
    bool take(char c)
    {
        if (!peek(c)) return false;
        ++p_;
        return true;
    }
    // Compares the remaining length first, so a text cut off inside "null" is not read past its
    // end. What follows the word is left to the caller: in "nullx" the next take meets the x and
    // fails.
    bool word(std::string_view w)
    {
        blanks();
        if (std::size_t(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }
    // Printable ASCII without escapes only.
    bool string(std::string_view& out)
    {
        // The result is a view into the scanned text without its quotes. Refusing backslashes
        // means that the next quote surely ends the string and the view needs no decoding.
        if (!take('"')) return false;
        const char* start = p_;
        while (p_ != end_ && *p_ != '"') {
            const auto c = static_cast<unsigned char>(*p_);
            if (c < 0x20 || c >= 0x7f || c == '\\') return false;
            ++p_;
        }
        if (p_ == end_) return false;
        out = std::string_view(start, std::size_t(p_ - start));
        ++p_;
        return true;
    }
    bool text_or_null(std::optional<QString>& out)
    {
        if (word("null")) {
            out.reset();
            return true;
        }
        std::string_view s;
        if (!string(s)) return false;
        // Latin-1 decoding is exact here because string lets through ASCII only.
        out = QString::fromLatin1(s.data(), qsizetype(s.size()));
        return true;
    }
    // A JSON number as the general parser stores it and the wire reader then reads it:
    // integers as 64-bit integers converted, the rest as the nearest double; finite only.
    bool number(std::optional<double>& out)
    {
        // The caller has already skipped blanks, as from_chars accepts none in front. The grammar
        // is checked by hand before converting, and p_ moves only once the whole number has been
        // matched.
        const char* start = p_;
        const char* q = p_;
        auto digits = [&] {
            const char* d = q;
            while (q != end_ && *q >= '0' && *q <= '9') ++q;
            return q != d;
        };
        const bool negative = q != end_ && *q == '-';
        if (negative) ++q;
        // A leading 0 stands alone, as JSON demands: in "007" the scan stops after the first 0 and
        // the next digit then fails as a missing comma or brace.
        if (q != end_ && *q == '0') {
            ++q;
        } else if (!digits()) {
            return false;
        }
        bool integral = true;
        if (q != end_ && *q == '.') {
            ++q;
            integral = false;
            if (!digits()) return false;
        }
        if (q != end_ && (*q == 'e' || *q == 'E')) {
            ++q;
            integral = false;
            if (q != end_ && (*q == '+' || *q == '-')) ++q;
            if (!digits()) return false;
        }
        p_ = q;
        // Whole numbers take the integer route so that they round as the parser's 64-bit integers
        // do. Beyond that range the scan gives up: 18446744073709551615 still reads, one more is
        // refused and goes to the general parser.
        if (integral) {
            if (negative) {
                std::int64_t v = 0;
                const auto r = std::from_chars(start, q, v);
                if (r.ec != std::errc() || r.ptr != q) return false;
                out = static_cast<double>(v);
            } else {
                std::uint64_t v = 0;
                const auto r = std::from_chars(start, q, v);
                if (r.ec != std::errc() || r.ptr != q) return false;
                out = static_cast<double>(v);
            }
            return true;
        }
        double v = 0;
        const auto r = std::from_chars(start, q, v);
        // An exponent too large for a double, as in 1e400, is reported as out of range and refuses
        // the text.
        if (r.ec != std::errc() || r.ptr != q || !std::isfinite(v)) return false;
        out = v;
        return true;
    }
    // A bar member read as wire::number reads it: numbers, decimal text, booleans as 1 and 0,
    // null as missing.
    bool wire_number(std::optional<double>& out)
    {
        blanks();
        if (p_ == end_) return false;
        if (*p_ == '"') {
            std::string_view s;
            if (!string(s)) return false;
            const std::string text(s);
            const std::optional<double> v = to_float(text);
            // Text that is no finite number makes the member missing, yet the scan goes on. That
            // differs from a malformed bare number, which gives up the fast path altogether.
            out = v && std::isfinite(*v) ? v : std::nullopt;
            return true;
        }
        if (word("null")) {
            out.reset();
            return true;
        }
        if (word("true")) {
            out = 1.0;
            return true;
        }
        if (word("false")) {
            out = 0.0;
            return true;
        }
        return number(out);
    }
    bool bar(EodBar& row)
    {
        if (!take('{')) return false;
        unsigned seen = 0;  // one bit a member: a repeated member is not the plain shape
        if (!peek('}')) {
            do {
                std::string_view key;
                if (!string(key) || !take(':')) return false;
                unsigned bit = 0;
                std::optional<double>* target = nullptr;
                if (key == "date") {
                    bit = 1;
                } else if (key == "open") {
                    bit = 2, target = &row.open;
                } else if (key == "high") {
                    bit = 4, target = &row.high;
                } else if (key == "low") {
                    bit = 8, target = &row.low;
                } else if (key == "close") {
                    bit = 16, target = &row.close;
                } else if (key == "volume") {
                    bit = 32, target = &row.volume;
                } else {
                    return false;
                }
                // After date (1) and close (16) seen is 17; a second close finds 17 & 16 set and
                // fails. A new member needs an unused power of two.
                if (seen & bit) return false;
                seen |= bit;
                // Only date leaves target null, so a new numeric member must set it or its value
                // would be read into the date.
                if (target) {
                    if (!wire_number(*target)) return false;
                } else {
                    std::optional<QString> date;
                    if (!text_or_null(date)) return false;
                    row.date = date.value_or(QString());
                }
            } while (take(','));
        }
        return take('}');
    }
    bool bars(std::vector<EodBar>& rows)
    {
        if (!take('[')) return false;
        // The empty list is settled before the loop, which demands a bar at every turn and so also
        // refuses a trailing comma.
        if (take(']')) return true;
        // About 70 characters a bar: one allocation for the usual answer.
        rows.reserve(std::size_t(end_ - p_) / 64);
        do {
            EodBar row;
            if (!bar(row)) return false;
            rows.push_back(std::move(row));
        } while (take(','));
        return take(']');
    }

    const char* p_;
    const char* end_;
};

}  // namespace

std::optional<EodPayload> read_eod_text(std::string_view text) { return EodScanner(text).read(); }

std::optional<EodPayload> read_eod_body(std::string_view body)
{
    // A none here says only that the text is not the plain shape; it may still be valid JSON, so
    // it is not yet a failure.
    if (std::optional<EodPayload> plain = read_eod_text(body)) return plain;
    Json answer;
    if (!body.empty()) {
        // The last argument turns exceptions off, so broken JSON comes back as a discarded value,
        // which has to be tested before use. An empty body skips the parse, which would reject it,
        // and leaves answer null.
        answer = Json::parse(body.begin(), body.end(), nullptr, false);
        if (answer.is_discarded()) return std::nullopt;
    }
    return read_eod(answer);
}
