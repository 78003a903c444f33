/*
 * Serves three read-only analyses of a portfolio: risk, factors and income. Each handler checks
 * the path id and its query text first, then resolves the account, then asks portfolio_analytics
 * for a body dated by the server clock. The body, or the reason there is none, goes through one
 * function that picks the status. Input is refused before the account step because that step may
 * create starter lists.
 */
#include "server/routes/portfolio_analytics_routes.h"

#include "server/portfolio_analytics.h"
#include "server/route_registry.h"
#include "server/server_clock.h"
#include "server/server_context.h"
#include "server/user_lists.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

HttpResponse not_found() { return error_response(HttpStatus::NotFound, QStringLiteral("no such portfolio")); }

// A body wins and `miss` is then ignored. Without one, NotFound gives 404 and any other reason
// gives 500.
HttpResponse answer(const std::optional<Json>& body, user_lists::Miss miss)
{
    if (body) return json_response(*body);
    if (miss == user_lists::Miss::NotFound) return not_found();
    return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the portfolio"));
}

// The `from` query as a date: none when absent, false in `ok` when malformed.
std::optional<QDate> window_start(const HttpRequest& request, bool* ok)
{
    *ok = true;
    const QUrlQuery query = request.query();
    // An absent `from` and an empty one differ: "?from=" is present, fails the pattern and counts
    // as malformed.
    if (!query.hasQueryItem(QStringLiteral("from"))) return std::nullopt;
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString text = query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded);
    // The pattern fixes the shape and the parse checks the calendar: 2024-02-30 has the right
    // shape but gives an invalid date.
    const QDate date = iso.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
    if (!date.isValid() || date.year() < 1900 || date.year() > 2999) *ok = false;
    // Malformed text also returns a filled optional, holding an invalid or out-of-range date, so
    // callers must test `ok` before using the result.
    return date;
}

// The caller's account, its starter lists made first when it is the demo account.
std::optional<qint64> caller(ServerContext& ctx, const ServerContext::Call& c)
{
    const qint64 account = c.session->account_id;
    if (!user_lists::seed_demo_lists(ctx.db(), account)) return std::nullopt;
    return account;
}

QDate today() { return server_clock::now().date(); }

void register_portfolio_analytics_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/portfolios/<arg>/risk"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return not_found();
        bool ok = true;
        const std::optional<QDate> from = window_start(c.request, &ok);
        if (!ok) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from must be a date as yyyy-MM-dd"));
        const auto account = caller(ctx, c);
        if (!account) return answer(std::nullopt, user_lists::Miss::Failed);
        // Starting from Failed means a call that returns no body and leaves `miss` untouched
        // answers 500, not 404.
        user_lists::Miss miss = user_lists::Miss::Failed;
        const auto body = portfolio_analytics::risk_json(ctx.db(), *account, *id, today(), from, &miss);
        return answer(body, miss);
    });
    ctx.route(M::Get, QStringLiteral("/v1/portfolios/<arg>/factors"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return not_found();
        const auto account = caller(ctx, c);
        if (!account) return answer(std::nullopt, user_lists::Miss::Failed);
        user_lists::Miss miss = user_lists::Miss::Failed;
        const auto body = portfolio_analytics::factors_json(ctx.db(), *account, *id, today(), &miss);
        return answer(body, miss);
    });
    ctx.route(M::Get, QStringLiteral("/v1/portfolios/<arg>/income"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return not_found();
        const QString months_text = c.request.query().queryItemValue(QStringLiteral("months"), QUrl::FullyDecoded);
        int months = 12;
        // Without `months` the default of 12 stands, while "?months=" enters this branch and is
        // refused, as the empty text is not in the list.
        if (!months_text.isEmpty() || c.request.query().hasQueryItem(QStringLiteral("months"))) {
            static const QStringList allowed = {QStringLiteral("3"), QStringLiteral("6"), QStringLiteral("12"),
                                                QStringLiteral("24")};
            // The comparison is on exact text, so "06" or "+6" is refused and the later toInt
            // cannot fail.
            if (!allowed.contains(months_text))
                return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("months must be 3, 6, 12 or 24"));
            months = months_text.toInt();
        }
        const auto account = caller(ctx, c);
        if (!account) return answer(std::nullopt, user_lists::Miss::Failed);
        user_lists::Miss miss = user_lists::Miss::Failed;
        const auto body = portfolio_analytics::income_json(ctx.db(), *account, *id, today(), months, &miss);
        return answer(body, miss);
    });
}

// Nothing else refers to the register function, which has internal linkage, so these routes exist
// only if this object is linked in and constructed.
const RouteRegistrar registrar("portfolio_analytics", register_portfolio_analytics_routes);

}  // namespace
