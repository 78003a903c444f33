/*
 * Yield curve requests are answered here with JSON built from the stored days. Apart from spreads,
 * a handler turns the country in its path into a CurveInfo through find, checks the query, loads
 * the curve's days as of curve_today() and shapes them. The days run in ascending date order, and
 * a day's rates run parallel to the curve's tenors, so one index serves both. Bad input ends in
 * 422 before any days are loaded. The handlers keep no state between requests.
 */
#include "server/routes/curves_routes.h"

#include "server/curve_data.h"
#include "server/route_registry.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <algorithm>

namespace {

using curve_data::CurveDay;
using curve_data::CurveInfo;

constexpr int MAX_TENOR = 1200;
// Counted before the pieces are parsed, duplicates and blanks included, so an overlong list is
// refused without reading it.
constexpr qsizetype MAX_TENORS = 64;

// A date parameter before this day counts as malformed: 1899-12-31 gets the same 422 as a text
// that is no date.
const QDate OLDEST_FROM(1900, 1, 1);

bool plain_code(const QString& code)
{
    // Lowercase is refused, not folded: "us" ends in 422 without a lookup. Being static, the
    // pattern is built once.
    static const QRegularExpression re(QStringLiteral("^[A-Z0-9-]{1,16}$"));
    return re.match(code).hasMatch();
}

// Mixes country, day and tenor into the number by which rate_json picks a form. The hash seed is
// fixed, so within a run the same stored rate takes the same form in a snapshot and in a history.
// The casts keep the low 32 bits, which is enough for a choice of form.
std::uint32_t salt(const QString& code, const QDate& d, int tenor)
{
    return static_cast<std::uint32_t>(qHash(code, 11u)) ^ static_cast<std::uint32_t>(d.toJulianDay() * 2654435761u) ^
           static_cast<std::uint32_t>(tenor * 40503u);
}

// A rate as the feed writes it: a number with three places or, for about a third of the
// prints, the same as decimal text.
Json rate_json(const std::optional<double>& rate, std::uint32_t s)
{
    if (!rate) return nullptr;
    // With s = 24 the shift gives 3, and 3 % 3 is 0, so 2.5 goes out as "2.500". With s = 8 it
    // gives 1, and 2.5 goes out as a number, not rounded here.
    if ((s >> 3) % 3 == 0) return to_std(QString::number(*rate, 'f', 3));
    return *rate;
}

// The monthly corporate feed writes its tenors as text.
Json tenor_json(const CurveInfo& curve, int months)
{
    if (curve.monthly) return std::to_string(months);
    return months;
}

std::string iso(const QDate& d) { return to_std(d.toString(Qt::ISODate)); }

// Holds either a curve or an error. Callers return the error first, because curve is null whenever
// error is set.
struct Lookup {
    const CurveInfo* curve = nullptr;
    std::optional<HttpResponse> error;
};

Lookup find(const QString& code)
{
    if (!plain_code(code))
        return {nullptr, error_response(HttpStatus::UnprocessableEntity,
                                        QStringLiteral("a curve country is 1-16 of A-Z, 0-9 and -"))};
    const CurveInfo* curve = curve_data::find_curve(code);
    if (!curve) return {nullptr, error_response(HttpStatus::NotFound, QStringLiteral("no curve stored for %1").arg(code))};
    return {curve, std::nullopt};
}

// An optional ISO date parameter; `bad` is set when it is present and not a date.
std::optional<QDate> date_param(const HttpRequest& request, const QString& name, bool* bad)
{
    const std::optional<QString> text = query_param(request, name);
    // Absent and malformed both come back as none, so callers start `bad` at false and test it
    // before they read none as "no date given".
    if (!text) return std::nullopt;
    const QDate d = QDate::fromString(text->trimmed(), Qt::ISODate);
    if (!d.isValid() || d < OLDEST_FROM) {
        *bad = true;
        return std::nullopt;
    }
    return d;
}

// Spaces around the number are allowed: " 24 " gives 24. Empty text, "24.5", "0" and "1201" give
// none, which is also how spreads catches a missing short or long.
std::optional<int> months_param(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 1 || v > MAX_TENOR) return std::nullopt;
    return v;
}

// Keeps one point per tenor of the curve, in the curve's order. A tenor with no rate that day
// stays in the list with a null rate.
Json snapshot_json(const CurveInfo& curve, const CurveDay& day)
{
    Json points = Json::array();
    for (std::size_t i = 0; i < curve.tenors.size(); ++i) {
        Json p = Json::object();
        p["tenor_months"] = tenor_json(curve, curve.tenors[i]);
        p["rate"] = rate_json(day.rates[i], salt(curve.code, day.date, curve.tenors[i]));
        points.push_back(std::move(p));
    }
    Json out = Json::object();
    out["country"] = to_std(curve.code);
    out["date"] = iso(day.date);
    out["points"] = std::move(points);
    return out;
}

Json leg_json(const curve_data::Leg& leg)
{
    // A leg without a rate becomes null as a whole, so its tenor bounds are not served. Rates of
    // legs are plain numbers, without the text form of rate_json.
    if (!leg.rate) return nullptr;
    Json j = Json::object();
    j["rate"] = *leg.rate;
    j["interpolated"] = leg.interpolated;
    j["tenor_low"] = leg.tenor_low;
    j["tenor_high"] = leg.tenor_high;
    return j;
}

HttpResponse snapshot(const ServerContext::Call& call)
{
    const Lookup found = find(call.args.value(0));
    if (found.error) return *found.error;
    bool bad = false;
    const std::optional<QDate> date = date_param(call.request, QStringLiteral("date"), &bad);
    if (bad) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("date is not an ISO date"));
    const auto days = curve_data::history(*found.curve, curve_data::curve_today());
    if (days->empty()) return error_response(HttpStatus::NotFound, QStringLiteral("no curve stored for %1").arg(found.curve->code));
    // Points into *days, so days has to stay alive until the JSON is built. Without a date the
    // newest day is the last one.
    const CurveDay* day = date ? curve_data::day_on_or_before(*days, *date) : &days->back();
    // Reached with a null day just when a date was given, as back() has an address; that is why
    // the message may dereference date.
    if (!day)
        return error_response(HttpStatus::NotFound,
                              QStringLiteral("no %1 curve stored on or before %2").arg(found.curve->code, date->toString(Qt::ISODate)));
    return json_response(snapshot_json(*found.curve, *day));
}

HttpResponse history(const ServerContext::Call& call)
{
    const Lookup found = find(call.args.value(0));
    if (found.error) return *found.error;
    const CurveInfo& curve = *found.curve;
    bool bad = false;
    const std::optional<QDate> from = date_param(call.request, QStringLiteral("from"), &bad);
    if (bad) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from is not an ISO date"));

    std::vector<int> wanted = curve.tenors;
    // A blank ?tenors= counts as absent and keeps all of the curve's tenors. An empty piece inside
    // a list, as in "24,,120", is an error.
    if (const auto text = query_param(call.request, QStringLiteral("tenors")); text && !text->trimmed().isEmpty()) {
        const QStringList parts = text->split(QLatin1Char(','));
        if (parts.size() > MAX_TENORS) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("too many tenors"));
        wanted.clear();
        for (const QString& p : parts) {
            const std::optional<int> m = months_param(p);
            if (!m)
                return error_response(HttpStatus::UnprocessableEntity,
                                      QStringLiteral("tenors are whole months from 1 to %1, joined by commas").arg(MAX_TENOR));
            wanted.push_back(*m);
        }
    }
    const auto days = curve_data::history(curve, curve_data::curve_today());
    auto first = days->begin();
    // The binary search relies on the ascending dates. A `from` between two stored days starts at
    // the later one, and one past the newest day leaves empty lists, not a 404.
    if (from)
        first = std::lower_bound(days->begin(), days->end(), *from,
                                 [](const CurveDay& day, const QDate& d) { return day.date < d; });
    Json tenors = Json::object();
    for (std::size_t i = 0; i < curve.tenors.size(); ++i) {
        const int t = curve.tenors[i];
        // The loop goes over the curve's tenors, not over the request, so duplicates collapse and
        // tenors the curve does not store drop out silently. "120,24,24,7" on a curve with 24 and
        // 120 gives two lists, 24 and 120.
        if (std::find(wanted.begin(), wanted.end(), t) == wanted.end()) continue;
        Json rows = Json::array();
        for (auto it = first; it != days->end(); ++it) {
            Json r = Json::object();
            r["date"] = iso(it->date);
            // A missing rate stays as a null row, so the lists cover the same days for each tenor.
            r["rate"] = rate_json(it->rates[i], salt(curve.code, it->date, t));
            rows.push_back(std::move(r));
        }
        tenors[std::to_string(t)] = std::move(rows);
    }
    Json out = Json::object();
    out["country"] = to_std(curve.code);
    out["tenors"] = std::move(tenors);
    return json_response(out);
}

HttpResponse forwards(const ServerContext::Call& call)
{
    const Lookup found = find(call.args.value(0));
    if (found.error) return *found.error;
    const CurveInfo& curve = *found.curve;
    const QString gap_text = query_param(call.request, QStringLiteral("gap")).value_or(QStringLiteral("12")).trimmed();
    const int gap = gap_text.toInt();
    // toInt gives 0 for text that is no number, and the round trip through QString::number also
    // refuses other spellings: "012" and "+12" both parse to 12 but do not print as they came.
    if (gap_text != QString::number(gap) || (gap != 3 && gap != 6 && gap != 12 && gap != 24))
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("gap is 3, 6, 12 or 24 months"));
    if (curve.tenors.size() < 2)
        return error_response(HttpStatus::NotFound,
                              QStringLiteral("%1 stores a single tenor: no zero curve can be bootstrapped").arg(curve.code));
    const auto days = curve_data::history(curve, curve_data::curve_today());
    if (days->empty()) return error_response(HttpStatus::NotFound, QStringLiteral("no curve stored for %1").arg(curve.code));
    const CurveDay& day = days->back();
    // Works on the newest day alone. An empty result means this day's rates allow no bootstrap,
    // which is answered as missing data.
    const std::optional<curve_data::Forwards> f = curve_data::bootstrap(curve, day, gap);
    if (!f)
        return error_response(HttpStatus::NotFound,
                              QStringLiteral("the %1 curve of %2 cannot be bootstrapped").arg(curve.code, day.date.toString(Qt::ISODate)));
    Json spot = Json::array();
    // A braced list of pairs that begin with strings becomes a JSON object, so each push adds one
    // object to the array.
    for (const auto& [t, r] : f->spot) spot.push_back({{"tenor_months", t}, {"rate", r}});
    Json fwd = Json::array();
    for (const auto& [t, r] : f->forwards) fwd.push_back({{"start_months", t}, {"rate", r}});
    Json out = Json::object();
    out["country"] = to_std(curve.code);
    out["date"] = iso(day.date);
    out["method"] = to_std(curve.method);
    out["compounding"] = to_std(curve.compounding);
    out["gap_months"] = gap;
    out["spot"] = std::move(spot);
    out["forwards"] = std::move(fwd);
    return json_response(out);
}

HttpResponse spreads(const ServerContext::Call& call)
{
    // The two are not compared: short=120 with long=24 is accepted and gives the spread with its
    // sign turned, and equal values give 0 where the rate exists.
    const std::optional<int> short_m = months_param(query_param(call.request, QStringLiteral("short")).value_or(QString()));
    const std::optional<int> long_m = months_param(query_param(call.request, QStringLiteral("long")).value_or(QString()));
    if (!short_m || !long_m)
        return error_response(HttpStatus::UnprocessableEntity,
                              QStringLiteral("short and long are whole months from 1 to %1").arg(MAX_TENOR));
    bool bad = false;
    // Read once, so that all curves in the answer are taken as of the same day.
    const QDate today = curve_data::curve_today();
    // Without a window the entries carry no history.
    const std::optional<QDate> from = date_param(call.request, QStringLiteral("from"), &bad);
    if (bad) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from is not an ISO date"));

    Json countries = Json::array();
    for (const CurveInfo& curve : curve_data::curves()) {
        const auto days = curve_data::history(curve, today);
        Json entry = Json::object();
        entry["country"] = to_std(curve.code);
        // A curve without days still gets an entry with the same keys, so one empty curve does not
        // fail the list. Its date is an empty string, not null.
        if (days->empty()) {
            entry["date"] = "";
            entry["short"] = nullptr;
            entry["long"] = nullptr;
            entry["spread"] = nullptr;
            entry["history"] = Json::array();
            countries.push_back(std::move(entry));
            continue;
        }
        const CurveDay& last = days->back();
        const curve_data::Leg s = curve_data::leg_at(curve, last, *short_m);
        const curve_data::Leg l = curve_data::leg_at(curve, last, *long_m);
        entry["date"] = iso(last.date);
        entry["short"] = leg_json(s);
        entry["long"] = leg_json(l);
        // Long minus short, rounded to three places: 4.3456 - 4.1 = 0.2456, times 1000 rounds to
        // 246, which gives 0.246. One missing leg makes the spread null.
        entry["spread"] = s.rate && l.rate ? Json(std::round((*l.rate - *s.rate) * 1000.0) / 1000.0) : Json(nullptr);
        Json rows = Json::array();
        // Starting at end() is what leaves the history empty when no `from` is given.
        auto it = from ? std::lower_bound(days->begin(), days->end(), *from,
                                          [](const CurveDay& day, const QDate& d) { return day.date < d; })
                       : days->end();
        for (; it != days->end(); ++it) {
            const curve_data::Leg hs = curve_data::leg_at(curve, *it, *short_m);
            const curve_data::Leg hl = curve_data::leg_at(curve, *it, *long_m);
            // Days on which either leg is missing are left out, not served as null, so the dates
            // may have gaps.
            if (!hs.rate || !hl.rate) continue;
            rows.push_back({{"date", iso(it->date)}, {"spread", std::round((*hl.rate - *hs.rate) * 1000.0) / 1000.0}});
        }
        entry["history"] = std::move(rows);
        countries.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["short"] = *short_m;
    out["long"] = *long_m;
    out["countries"] = std::move(countries);
    return json_response(out);
}

void register_curves_routes(ServerContext& ctx)
{
    using A = ServerContext::Access;
    // The fixed path first: "spreads" is no country.
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/curves/spreads"), A::Bearer, spreads);
    // If "spreads" arrived here as the country, plain_code would refuse its lowercase letters and
    // the answer would be 422.
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/curves/<arg>"), A::Bearer, snapshot);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/curves/<arg>/history"), A::Bearer, history);
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/curves/<arg>/forwards"), A::Bearer, forwards);
}

const RouteRegistrar registrar("curves", register_curves_routes);

}  // namespace
