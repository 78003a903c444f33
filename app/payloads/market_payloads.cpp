/*
 * Turns the shared feed answers into typed rows and interprets the texts they carry. The readers
 * copy dates, links and figures as served and skip rows they cannot use; the row types' methods
 * and economic_figure_value() parse those texts later, when asked, so an unreadable one costs its
 * derived value and not the row.
 */
#include "payloads/market_payloads.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "payloads/price_payloads.h"
#include "core/wire.h"
#include "core/formatters.h"
#include "payloads/curve_legs.h"

namespace {


// A leg map; a rate that is not finite reads as missing.
std::optional<curves::CurveLeg> leg_at(const Json& row, const char* key)
{
    const Json* v = wire::member(row, key);
    if (!v) return std::nullopt;
    std::optional<curves::CurveLeg> leg = curves::curve_leg(*v);
    // Only the rate is cleared; the leg itself stays, so a caller must test the leg and then its
    // rate.
    if (leg && leg->rate && !std::isfinite(*leg->rate)) leg->rate.reset();
    return leg;
}

}  // namespace

QHash<qint64, QuoteRow> QuotesPayload::by_id() const
{
    QHash<qint64, QuoteRow> out;
    for (const QuoteRow& q : quotes) out.insert(q.id, q);
    return out;
}

QString quote_ids_param(const QList<qint64>& ids)
{
    QStringList parts;
    for (qint64 id : ids) {
        // Ids past the limit are left out without notice, and repeated ids count towards it; a
        // caller with more has to split them.
        if (parts.size() >= MAX_QUOTE_IDS) break;
        parts << QString::number(id);
    }
    return parts.join(QLatin1Char(','));
}

QString NewsArticle::published_label() const { return intraday_label(published_at); }

QUrl NewsArticle::web_url() const
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    // The host test turns away relative links and forms such as "mailto:", which parse as valid
    // URLs but have no host.
    if (!u.isValid() || u.host().isEmpty()) return {};
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return {};
    return u;
}

QString NewsArticle::source() const
{
    QString host = web_url().host().toLower();
    if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
    return host;
}

QDateTime EconomicEvent::release_time() const
{
    QDateTime t = QDateTime::fromString(ts.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(ts.trimmed(), Qt::ISODate);
    if (!t.isValid()) return {};
    // A stamp without an offset reads as local time: it is UTC on this calendar.
    if (t.timeSpec() == Qt::LocalTime) t.setTimeSpec(Qt::UTC);
    // "2024-05-01T08:30" stays 08:30 UTC, whatever the machine's zone, while
    // "2024-05-01T08:30+02:00" becomes 06:30 UTC.
    return t.toUTC();
}

std::optional<double> economic_figure_value(const QString& figure)
{
    QString s = figure.trimmed();
    s.remove(QLatin1Char(','));
    double scale = 1.0;
    // A percent figure keeps its printed size: "3.2%" gives 3.2, not 0.032.
    if (s.endsWith(QLatin1Char('%'))) {
        s.chop(1);
    } else if (!s.isEmpty()) {
        // Either case is read, so "1,250k" becomes 1250 times 1e3, or 1250000. A last character
        // that is no magnitude letter stays in the text for to_float to judge.
        switch (s.back().toUpper().unicode()) {
        case 'K': scale = 1e3; break;
        case 'M': scale = 1e6; break;
        case 'B': scale = 1e9; break;
        case 'T': scale = 1e12; break;
        default: break;
        }
        if (scale != 1.0) s.chop(1);
    }
    // Drops a blank left before the suffix, as in "3.2 %"; a bare "%" or "K" ends up empty and
    // gives none.
    s = s.trimmed();
    if (s.isEmpty()) return std::nullopt;
    const std::optional<double> v = to_float(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    const double scaled = *v * scale;
    // A finite number can still overflow once scaled: "1e300T" would be 1e312, beyond a double.
    if (!std::isfinite(scaled)) return std::nullopt;
    return scaled;
}

// The first match wins. The pointer leads into countries, so it holds only while that list lives
// unchanged.
const CurveSpreadCountry* CurveSpreadsPayload::find(const QString& country) const
{
    for (const CurveSpreadCountry& c : countries)
        if (c.country == country) return &c;
    return nullptr;
}

QuotesPayload read_quotes(const Json& answer)
{
    QuotesPayload out;
    for (const Json& row : wire::list(answer, "quotes")) {
        const auto id = wire::integer(row, "id");
        if (!id) continue;
        // The values fill QuoteRow by position, so their order must follow its members. Repeated
        // ids are kept here and merged only in by_id().
        out.quotes.push_back({*id, wire::number(row, "price"), wire::number(row, "change_pct"),
                              wire::number(row, "volume"), wire::text_or_number(row, "mode").value_or(QString()),
                              wire::boolean(row, "stale").value_or(false)});
    }
    return out;
}

MarketStatusPayload read_market_status(const Json& answer)
{
    MarketStatusPayload out;
    for (const Json& row : wire::list(answer, "markets")) {
        const auto exchange = wire::text(row, "exchange");
        if (!exchange || exchange->isEmpty()) continue;
        // An unreadable is_open is stored as none, so a lookup gives the same result as for an
        // unlisted exchange; a repeated exchange takes its last row.
        out.markets.insert(*exchange, wire::boolean(row, "is_open"));
    }
    return out;
}

QList<NewsArticle> read_news(const Json& answer)
{
    QList<NewsArticle> out;
    for (const Json& row : wire::list(answer, "articles")) {
        if (!row.is_object()) continue;
        out.push_back({wire::text_or_number(row, "published_at").value_or(QString()),
                       wire::text_or_number(row, "title").value_or(QString()), payload_reading::texts(row, "symbols"),
                       wire::number(row, "polarity"), wire::text_or_number(row, "url").value_or(QString())});
    }
    return out;
}

QList<EconomicEvent> read_economic_events(const Json& answer)
{
    QList<EconomicEvent> out;
    for (const Json& row : wire::list(answer, "events")) {
        if (!row.is_object()) continue;
        // All nine members are text filled by position, so a swapped pair would still compile;
        // keep this order equal to that of EconomicEvent.
        out.push_back({wire::text_or_number(row, "ts").value_or(QString()),
                       wire::text_or_number(row, "date").value_or(QString()),
                       wire::text_or_number(row, "country").value_or(QString()),
                       wire::text_or_number(row, "event").value_or(QString()),
                       wire::text_or_number(row, "comparison").value_or(QString()),
                       wire::text_or_number(row, "period").value_or(QString()),
                       wire::text_or_number(row, "actual").value_or(QString()),
                       wire::text_or_number(row, "forecast").value_or(QString()),
                       wire::text_or_number(row, "previous").value_or(QString())});
    }
    return out;
}

CurveSpreadsPayload read_curve_spreads(const Json& answer)
{
    CurveSpreadsPayload out;
    for (const Json& row : wire::list(answer, "countries")) {
        if (!row.is_object()) continue;
        CurveSpreadCountry c;
        c.country = wire::text_or_number(row, "country").value_or(QString());
        c.date = wire::text_or_number(row, "date").value_or(QString());
        // A country stays in the list even when its legs, spread or history are missing, so
        // readers test each part.
        c.short_ = leg_at(row, "short");
        c.long_ = leg_at(row, "long");
        c.spread = wire::number(row, "spread");
        for (const Json& h : wire::list(row, "history")) {
            const auto spread = wire::number(h, "spread");
            const QString day = wire::text_or_number(h, "date").value_or(QString());
            // A history point needs both a spread and a day; the rest keep the served order, as
            // nothing sorts them here.
            if (spread && !day.isEmpty()) c.history.emplace_back(day, *spread);
        }
        out.countries.push_back(std::move(c));
    }
    return out;
}
