/*
 * Turns GET queries about news stories and economic events into typed queries for news_feed,
 * news_trend and economic_calendar, and shapes what comes back as JSON. A handler checks its
 * parameters one after another and returns at the first bad one, before it asks for data. The time
 * comes from server_clock and is passed down with the query, so windows and data follow one clock.
 * Between requests nothing is kept except function-local statics: the compiled patterns and the
 * tag-to-security map. The registrar at the end hands the route table over during start-up.
 */
#include "server/routes/feed_routes.h"

#include "server/economic_calendar.h"
#include "server/news_feed.h"
#include "server/news_trend.h"
#include "server/security_master.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

// Parameter failures in these handlers go through here, so they share one status and differ only
// in the detail text.
HttpResponse bad(const QString& detail) { return error_response(HttpStatus::UnprocessableEntity, detail); }

// A whole number parameter within [lo, hi]; `fallback` when absent. False when malformed.
bool int_param(const HttpRequest& r, const QString& name, int lo, int hi, int fallback, int* out)
{
    const auto text = query_param(r, name);
    if (!text) {
        *out = fallback;
        return true;
    }
    bool ok = false;
    const int v = text->toInt(&ok);
    // Text that is present but no int, such as "12x", is refused rather than replaced by the
    // fallback. The bounds are inclusive: with 1 to 500, "500" passes and "501" fails. On failure
    // *out is left unwritten.
    if (!ok || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// An ISO day parameter; none when absent. False when malformed or before 1990.
bool day_param(const HttpRequest& r, const QString& name, std::optional<QDate>* out)
{
    const auto text = query_param(r, name);
    // An absent day leaves *out untouched, so callers pass in an empty optional and can tell "not
    // given" from a date.
    if (!text) return true;
    const QDate d = QDate::fromString(*text, Qt::ISODate);
    // The length check admits just the bare ten-character day, so text with a time part such as
    // "2024-05-01T10:00" fails even where its front would parse. Years after 2200 are refused as
    // well.
    if (text->size() != 10 || !d.isValid() || d.year() < 1990 || d.year() > 2200) return false;
    *out = d;
    return true;
}

// An absent parameter passes, which is what makes these filters optional. The patterns carry ^ and
// $ themselves because match() is content with a hit anywhere in the text.
bool matches(const std::optional<QString>& text, const QRegularExpression& pattern)
{
    return !text || pattern.match(*text).hasMatch();
}

// A vendor topic tag: lower-case letters, digits, blanks and "-" ("ai", "price target").
const QRegularExpression& topic_pattern()
{
    // One leading letter or digit plus up to 47 further characters, so a topic has 1 to 48 and
    // cannot start with a blank or a dash. Upper case is refused, not folded.
    static const QRegularExpression topic(QStringLiteral("^[a-z0-9][a-z0-9 \\-]{0,47}$"));
    return topic;
}

const QString TOPIC_DETAIL = QStringLiteral("tag must be a topic of lower-case letters, digits, blanks and -");

HttpResponse news_route(const ServerContext::Call& c)
{
    const HttpRequest& r = c.request;
    news_feed::Query q;
    if (!int_param(r, QStringLiteral("limit"), 1, 500, 50, &q.limit)) return bad(QStringLiteral("limit must be 1 to 500"));
    if (!int_param(r, QStringLiteral("offset"), 0, 100000, 0, &q.offset))
        return bad(QStringLiteral("offset must be 0 to 100000"));
    q.q = query_param(r, QStringLiteral("q")).value_or(QString());
    // Free text is bounded in length but not in its characters.
    if (q.q.size() > 200) return bad(QStringLiteral("q must be at most 200 characters"));
    if (!day_param(r, QStringLiteral("since"), &q.since)) return bad(QStringLiteral("since must be a day YYYY-MM-DD"));
    if (!day_param(r, QStringLiteral("to"), &q.to)) return bad(QStringLiteral("to must be a day YYYY-MM-DD"));
    // One security: its archive tag (TICKER.EXCHANGE) or the display symbol the terminal shows
    // ("AAPL", "SHEL.L", "^GSPC"), which is looked up and asked for by its tag.
    static const QRegularExpression symbol(QStringLiteral("^[A-Za-z0-9^][A-Za-z0-9.\\-^]{0,32}$"));
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9\\-]{1,16}$"));
    const auto symbols = query_param(r, QStringLiteral("symbols"));
    const auto market = query_param(r, QStringLiteral("market"));
    const auto tag = query_param(r, QStringLiteral("tag"));
    if (!matches(symbols, symbol)) return bad(QStringLiteral("symbols must be one symbol or tag TICKER.EXCHANGE"));
    if (!matches(market, code)) return bad(QStringLiteral("market must be an exchange code"));
    if (!matches(tag, topic_pattern())) return bad(TOPIC_DETAIL);
    q.symbol = symbols.value_or(QString());
    // When the text names a known security, its archive tag replaces what was typed. Otherwise the
    // text stays as given, so a tag without a matching security is still searched for instead of
    // being rejected.
    if (const Security* named = symbols ? news_feed::security_named(*symbols) : nullptr)
        q.symbol = news_feed::tag_of(named->id);
    // Upper-cased so that "us" and "US" ask for the same market; an empty string stands for no
    // market filter.
    q.market = market.value_or(QString()).toUpper();
    q.tag = tag.value_or(QString());

    Json list = Json::array();
    for (const news_feed::Article& a : news_feed::articles(q, server_clock::now())) {
        Json j = Json::object();
        j["id"] = a.id;
        j["published_at"] = a.published_at.toStdString();
        j["title"] = a.title.toStdString();
        Json syms = Json::array();
        for (const QString& s : a.symbols) syms.push_back(s.toStdString());
        j["symbols"] = std::move(syms);
        Json tags = Json::array();
        for (const QString& t : a.tags) tags.push_back(t.toStdString());
        j["tags"] = std::move(tags);
        // A story without a score gives null, which keeps it apart from a score of 0.
        j["polarity"] = a.polarity ? Json(*a.polarity) : Json(nullptr);
        j["url"] = a.url.toStdString();
        list.push_back(std::move(j));
    }
    Json out = Json::object();
    out["articles"] = std::move(list);
    return json_response(out);
}

// The security of an article tag, by the tag every security carries in the archive.
std::optional<qint64> security_of_tag(const QString& tag)
{
    // Filled on the first call and reused afterwards. Keys are upper-cased here and the lookup
    // upper-cases its argument, so case does not matter. If two securities had the same tag, the
    // one listed later would win, because insert() replaces.
    static const QHash<QString, qint64> BY_TAG = [] {
        QHash<QString, qint64> out;
        for (const Security& s : all_securities()) out.insert(news_feed::tag_of(s.id).toUpper(), s.id);
        return out;
    }();
    const auto it = BY_TAG.constFind(tag.toUpper());
    if (it == BY_TAG.constEnd()) return std::nullopt;
    return *it;
}

// The tags of the stories of the last `hours`, ranked by the number of stories carrying them
// (ties: the newer latest story first, then the tag).
HttpResponse news_top_route(const ServerContext::Call& c)
{
    const HttpRequest& r = c.request;
    int hours = 24, limit = 50;
    if (!int_param(r, QStringLiteral("hours"), 1, 720, 24, &hours)) return bad(QStringLiteral("hours must be 1 to 720"));
    if (!int_param(r, QStringLiteral("limit"), 1, 200, 50, &limit)) return bad(QStringLiteral("limit must be 1 to 200"));
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9\\-]{1,16}$"));
    const auto market = query_param(r, QStringLiteral("market"));
    if (!matches(market, code)) return bad(QStringLiteral("market must be an exchange code"));

    const QDateTime now = server_clock::now();
    const QDateTime start = now.addSecs(-qint64(hours) * 3600);
    news_feed::Query q;
    q.limit = 100000;
    // The query filters by day, so it starts a day early and the loop below cuts at the exact
    // time. With now at 10 May 15:00 and 24 hours, start is 9 May 15:00 and since is 8 May; a
    // story from 9 May 14:00 may be fetched but is then dropped.
    q.since = start.date().addDays(-1);
    q.market = market.value_or(QString()).toUpper();
    // Running totals for one tag. `scored` counts just the stories that have a polarity, so
    // unscored ones do not pull the average towards 0. `latest` points into `stories`, which must
    // stay alive and unchanged until the JSON is written.
    struct Rank {
        QString tag;
        int count = 0;
        int scored = 0;
        double polarity = 0;
        const news_feed::Article* latest = nullptr;
    };
    const std::vector<news_feed::Article> stories = news_feed::articles(q, now);
    std::vector<Rank> ranks;
    // Maps a tag to its index in `ranks`. An index stays right when push_back moves the vector's
    // storage; a pointer would not.
    QHash<QString, std::size_t> at;
    for (const news_feed::Article& a : stories) {  // newest first: the first story of a tag is its latest
        if (a.published < start) continue;
        for (const QString& tag : a.symbols) {
            // A market narrows the tags too: a sector story also names listings elsewhere.
            if (!q.market.isEmpty() && !tag.toUpper().endsWith(QLatin1Char('.') + q.market)) continue;
            auto it = at.constFind(tag);
            if (it == at.constEnd()) {
                // The size is read before push_back, so it is the index the new entry is about to
                // get. Swapping the two lines would point one past it.
                it = at.insert(tag, ranks.size());
                ranks.push_back({tag, 0, 0, 0.0, &a});
            }
            Rank& rank = ranks[*it];
            ++rank.count;
            if (a.polarity) {
                ++rank.scored;
                rank.polarity += *a.polarity;
            }
        }
    }
    // Sorting moves the entries, so the indices in `at` are stale from here on. `latest` is set
    // when an entry is created, so the comparison can follow it without a check.
    std::stable_sort(ranks.begin(), ranks.end(), [](const Rank& x, const Rank& y) {
        if (x.count != y.count) return x.count > y.count;
        if (x.latest->published != y.latest->published) return x.latest->published > y.latest->published;
        return x.tag < y.tag;
    });
    // Cut after sorting, so the tags dropped are the lowest ranked.
    if (ranks.size() > std::size_t(limit)) ranks.resize(std::size_t(limit));

    Json top = Json::array();
    for (const Rank& rank : ranks) {
        Json j = Json::object();
        j["symbol"] = rank.tag.toStdString();
        const auto id = security_of_tag(rank.tag);
        j["security_id"] = id ? Json(*id) : Json(nullptr);
        j["count"] = rank.count;
        // The mean of the scored stories to three decimals: scores 0.5, 0.25 and 0.25 sum to 1.0,
        // and 1.0 / 3 gives 0.333. Null without a scored story, which also avoids dividing by
        // zero.
        j["avg_polarity"] = rank.scored ? Json(std::round(rank.polarity / rank.scored * 1000.0) / 1000.0) : Json(nullptr);
        j["latest_headline"] = rank.latest->title.toStdString();
        j["latest_at"] = rank.latest->published_at.toStdString();
        top.push_back(std::move(j));
    }
    Json out = Json::object();
    out["hours"] = hours;
    out["top"] = std::move(top);
    return json_response(out);
}

// The first day of a window: `from` when given (not in the future, at most ten years back),
// else `days_back` days before today.
bool window_start(const HttpRequest& r, int days_back, QDate today, QDate* out)
{
    std::optional<QDate> from;
    // Ten years are 3652 or 3653 days, so 3660 leaves about a week of slack. Today itself is
    // accepted, and *out is written only on success.
    if (!day_param(r, QStringLiteral("from"), &from) || (from && (*from > today || from->daysTo(today) > 3660))) return false;
    *out = from.value_or(today.addDays(-days_back));
    return true;
}

// The daily coverage of one name (`symbol`: its display symbol or archive tag) or one topic (`tag`).
HttpResponse news_trend_route(const ServerContext::Call& c)
{
    const HttpRequest& r = c.request;
    const QDateTime now = server_clock::now();
    QDate from;
    if (!window_start(r, 365, now.date(), &from)) return bad(QStringLiteral("from must be a day YYYY-MM-DD within ten years"));
    static const QRegularExpression symbol(QStringLiteral("^[A-Za-z0-9^][A-Za-z0-9.\\-^]{0,31}$"));
    const auto symbol_text = query_param(r, QStringLiteral("symbol"));
    const auto tag = query_param(r, QStringLiteral("tag"));
    // Equal presence means both or neither was given, and both cases are refused. Past this line
    // exactly one is set, which is why symbol_text can be dereferenced below without a check.
    if (symbol_text.has_value() == tag.has_value()) return bad(QStringLiteral("give either symbol or tag"));
    if (tag) {
        if (!topic_pattern().match(*tag).hasMatch()) return bad(TOPIC_DETAIL);
        return json_response(news_trend::tag_trend(*tag, from, now));
    }
    if (!symbol.match(*symbol_text).hasMatch()) return bad(QStringLiteral("symbol must be a symbol or a tag TICKER.EXCHANGE"));
    return json_response(news_trend::symbol_trend(*symbol_text, from, now));
}

// The vendor topic tags of a window ranked by their stories.
HttpResponse news_tags_route(const ServerContext::Call& c)
{
    const HttpRequest& r = c.request;
    const QDateTime now = server_clock::now();
    QDate from;
    if (!window_start(r, 90, now.date(), &from)) return bad(QStringLiteral("from must be a day YYYY-MM-DD within ten years"));
    int min_count = 25, limit = 120;
    // int_param writes the fallback itself when the parameter is absent, so a default has to be
    // changed in this call as well as in the declaration above.
    if (!int_param(r, QStringLiteral("min_count"), 1, 10000, 25, &min_count))
        return bad(QStringLiteral("min_count must be 1 to 10000"));
    if (!int_param(r, QStringLiteral("limit"), 1, 500, 120, &limit)) return bad(QStringLiteral("limit must be 1 to 500"));
    return json_response(news_trend::tag_ranking(from, min_count, limit, now));
}

HttpResponse events_route(const ServerContext::Call& c)
{
    const HttpRequest& r = c.request;
    const QDate today = server_clock::now().date();
    std::optional<QDate> from, to;
    if (!day_param(r, QStringLiteral("from"), &from)) return bad(QStringLiteral("from must be a day YYYY-MM-DD"));
    if (!day_param(r, QStringLiteral("to"), &to)) return bad(QStringLiteral("to must be a day YYYY-MM-DD"));
    economic_calendar::Query q;
    q.from = from.value_or(today.addDays(-7));
    // The default end hangs on the start, not on today. With nothing given and today 10 May, the
    // window runs from 3 May to 9 June, 30 days ahead; with `from` alone it is the 37 days after
    // that.
    q.to = to.value_or(q.from.addDays(37));
    // Also catches a lone `to` that lies before the default start a week ago.
    if (q.to < q.from) return bad(QStringLiteral("to must not be before from"));
    // 1461 is four years of 365 days plus one leap day. A window of a single day has a distance of
    // 0 and passes.
    if (q.from.daysTo(q.to) > 1461) return bad(QStringLiteral("the window may span at most 1461 days"));
    if (!int_param(r, QStringLiteral("limit"), 1, 5000, 500, &q.limit)) return bad(QStringLiteral("limit must be 1 to 5000"));
    static const QRegularExpression country(QStringLiteral("^[A-Za-z]{2,3}$"));
    const auto country_text = query_param(r, QStringLiteral("country"));
    if (!matches(country_text, country)) return bad(QStringLiteral("country must be a calendar country code"));
    q.country = country_text.value_or(QString()).toUpper();
    q.q = query_param(r, QStringLiteral("q")).value_or(QString());
    if (q.q.size() > 100) return bad(QStringLiteral("q must be at most 100 characters"));

    Json list = Json::array();
    for (const economic_calendar::Event& e : economic_calendar::events(q, server_clock::now())) {
        Json j = Json::object();
        j["ts"] = e.ts_text.toStdString();
        j["date"] = e.date.toStdString();
        j["country"] = e.country.toStdString();
        j["event"] = e.event.toStdString();
        // An empty comparison or previous value becomes null, and so does an actual value that is
        // not set. Period and forecast are passed on as they are, even when empty.
        j["comparison"] = e.comparison.isEmpty() ? Json(nullptr) : Json(e.comparison.toStdString());
        j["period"] = e.period.toStdString();
        j["actual"] = e.actual ? Json(e.actual->toStdString()) : Json(nullptr);
        j["forecast"] = e.forecast.toStdString();
        j["previous"] = e.previous.isEmpty() ? Json(nullptr) : Json(e.previous.toStdString());
        list.push_back(std::move(j));
    }
    Json out = Json::object();
    out["events"] = std::move(list);
    return json_response(out);
}

// The handlers take no part in authentication: the access level given with the path is their one
// demand for a bearer token.
void register_feed_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/news"), A::Bearer, news_route);
    ctx.route(M::Get, QStringLiteral("/v1/news/top"), A::Bearer, news_top_route);
    ctx.route(M::Get, QStringLiteral("/v1/news/trend"), A::Bearer, news_trend_route);
    ctx.route(M::Get, QStringLiteral("/v1/news/tags"), A::Bearer, news_tags_route);
    ctx.route(M::Get, QStringLiteral("/v1/events/economic"), A::Bearer, events_route);
}

// Built during static initialisation, this object passes the function on; nothing else here calls
// register_feed_routes.
const RouteRegistrar registrar("feeds", register_feed_routes);

}  // namespace
