/*
 * Answers one bearer-token route with a country's economic surprises, meaning actual minus
 * forecast, and a daily composite of them. A single pass over the calendar scores each release
 * against the earlier surprises of its own series, so the order of events matters. The scored
 * releases then feed two outputs: the list from `from` onwards, and an average for each day in
 * which older scores weigh less. The calendar is read from years before `from`, so that the first
 * releases shown can already have a scale.
 */
#include "server/routes/surprises_routes.h"

#include "server/economic_calendar.h"
#include "server/http_json.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace {

// The ninth usable release of a series is the first that can be scored. Keep this at 2 or more,
// because the variance divides by the count less one.
constexpr int MIN_PRIOR = 8;
// Scored releases a day's window must hold before the composite gets a value.
constexpr int MIN_RELEASES = 5;
constexpr int WINDOW_DAYS = 180;
constexpr double HALF_LIFE_DAYS = 90.0;
// How far before `from` the scores look for their earlier surprises.
constexpr int HISTORY_YEARS = 4;
// Comes to 1098 days, a number the error text below repeats by hand.
constexpr int MAX_SPAN_DAYS = 3 * 366;

// The number a figure text holds ("2.8%", "190K", "-0.1").
std::optional<double> figure(const QString& text)
{
    // Reads only the leading number and ignores what follows, so "190K" gives 190. Actual and
    // forecast must therefore share a unit for their difference to mean anything.
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toDouble();
}

struct Scored {
    // `score` stays empty while the series has too few earlier surprises or no spread; `prior` is
    // how many there were.
    economic_calendar::Event event;
    std::optional<double> score;
    int prior = 0;
};

HttpResponse surprises(const ServerContext::Call& call)
{
    const QString country = query_param(call.request, QStringLiteral("country")).value_or(QString()).trimmed();
    if (country.isEmpty()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("country is required"));
    const QDateTime now = server_clock::now();
    const QDate today = now.date();
    QDate from = today.addDays(-731);
    if (const auto f = query_param(call.request, QStringLiteral("from"))) {
        // Keeps the first ten characters, so a full ISO timestamp works as well as a bare date.
        from = QDate::fromString(f->left(10), Qt::ISODate);
        if (!from.isValid()) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from is not an ISO date"));
    }
    if (from.daysTo(today) > MAX_SPAN_DAYS)
        return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from is at most 1098 days back"));

    economic_calendar::Query q;
    q.from = from.addYears(-HISTORY_YEARS);
    q.to = today;
    q.limit = 100000;
    q.country = country.toUpper();
    std::vector<Scored> scored;
    QHash<QString, std::vector<double>> history;  // series -> its earlier surprises
    // Each release is measured against those already seen in this loop, so events must arrive
    // oldest first.
    for (const economic_calendar::Event& e : economic_calendar::events(q, now)) {
        if (!e.actual || e.actual->isEmpty()) continue;
        const std::optional<double> actual = figure(*e.actual);
        const std::optional<double> forecast = figure(e.forecast);
        if (!actual || !forecast) continue;
        // The comparison is part of the key, so readings of one event on different bases do not
        // share a scale.
        const QString series = e.event + QLatin1Char('|') + e.comparison;
        std::vector<double>& prior = history[series];
        Scored s{e, std::nullopt, int(prior.size())};
        if (int(prior.size()) >= MIN_PRIOR) {
            double mean = 0, var = 0;
            for (double v : prior) mean += v;
            mean /= double(prior.size());
            for (double v : prior) var += (v - mean) * (v - mean);
            // Sample deviation around the mean, though the score itself does not subtract the
            // mean. Eight earlier surprises alternating between +0.1 and -0.1 give about 0.107, so
            // 2.8 against a forecast of 2.6 scores about 1.87.
            const double sd = std::sqrt(var / double(prior.size() - 1));
            // A series that never surprises (a decision always called right) has no scale.
            if (sd > 1e-9) s.score = (*actual - *forecast) / sd;
        }
        // Added only after scoring, so a release never affects its own scale; unscored ones are
        // added too, which is how a series reaches the minimum.
        prior.push_back(*actual - *forecast);
        // The composite's first days reach back a window before `from`.
        if (e.ts.date() >= from.addDays(-WINDOW_DAYS)) scored.push_back(std::move(s));
    }

    Json releases = Json::array();
    for (const Scored& s : scored) {
        // Releases kept only to feed the composite's first days are not listed.
        if (s.event.ts.date() < from) continue;
        Json r = {{"ts", to_std(s.event.ts_text)},         {"event", to_std(s.event.event)},
                  {"period", to_std(s.event.period)},      {"actual", to_std(*s.event.actual)},
                  {"forecast", to_std(s.event.forecast)}, {"n_obs", s.prior}};
        if (!s.event.comparison.isEmpty()) r["comparison"] = to_std(s.event.comparison);
        r["std_surprise"] = s.score ? Json(std::round(*s.score * 1000.0) / 1000.0) : Json(nullptr);
        releases.push_back(std::move(r));
    }

    // The composite ends on the newest day that brought a scored release: the days after it
    // (a weekend, a holiday, the quiet hours before today's first print) add nothing new.
    QDate last_scored;
    for (const Scored& s : scored)
        if (s.score && s.event.ts.date() <= today && (!last_scored.isValid() || s.event.ts.date() > last_scored))
            last_scored = s.event.ts.date();
    Json composite = Json::array();
    // Without any scored release the date is invalid and the loop does not run, which leaves the
    // composite empty.
    for (QDate d = from; last_scored.isValid() && d <= last_scored; d = d.addDays(1)) {
        double weighted = 0, weights = 0;
        int count = 0;
        for (const Scored& s : scored) {
            if (!s.score) continue;
            const qint64 age = s.event.ts.date().daysTo(d);
            // Skips releases still to come on day `d` and those 180 or more days old.
            if (age < 0 || age >= WINDOW_DAYS) continue;
            // A release counts fully on its own day and half after 90 days: a score of 2 today and
            // -1 from 90 days ago average (2 - 0.5) / 1.5 = 1.
            const double w = std::pow(0.5, double(age) / HALF_LIFE_DAYS);
            weighted += w * *s.score;
            weights += w;
            ++count;
        }
        Json point = {{"date", to_std(d.toString(Qt::ISODate))}};
        point["value"] = count >= MIN_RELEASES && weights > 0 ? Json(std::round(weighted / weights * 1000.0) / 1000.0) : Json(nullptr);
        composite.push_back(std::move(point));
    }
    // Leading days without a value are left out; a gap later on stays a null.
    std::size_t lead = 0;
    while (lead < composite.size() && composite[lead]["value"].is_null()) ++lead;
    // If every day is null, this empties the array.
    composite.erase(composite.begin(), composite.begin() + std::ptrdiff_t(lead));

    return json_response({{"country", to_std(country)},
                          {"method", "in-house approximation: z-scored surprises, decay-weighted composite"},
                          {"composite", composite},
                          {"releases", releases}});
}

void register_surprises_routes(ServerContext& ctx)
{
    ctx.route(HttpMethod::Get, QStringLiteral("/v1/events/surprises"), ServerContext::Access::Bearer, surprises);
}

const RouteRegistrar registrar("surprises", register_surprises_routes);

}  // namespace
