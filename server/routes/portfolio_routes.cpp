/*
 * Maps HTTP calls on portfolios and their trades to the ledger functions, and serves the
 * performance reading. A handler parses the ids in the path, then the body or query where it has
 * one, then resolves the account and only then calls the ledger or the analysis. The order decides
 * which error a caller sees when several things are wrong, and keeps refused input from causing
 * the starter lists to be made. Ledger failures come back in a Failure and are turned into a
 * status in one place; performance reports through user_lists::Miss instead.
 */
#include "server/routes/portfolio_routes.h"

#include "server/portfolio_ledger.h"
#include "server/portfolio_performance.h"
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

namespace ledger = portfolio_ledger;

// Turns a ledger failure into a response. NotFound and Invalid pass the ledger's own detail on to
// the client, while Failed gets a fixed text and its detail stays on the server.
HttpResponse refused(const ledger::Failure& f)
{
    switch (f.miss) {
    case ledger::Miss::NotFound: return error_response(HttpStatus::NotFound, f.detail);
    case ledger::Miss::Invalid: return error_response(HttpStatus::UnprocessableEntity, f.detail);
    // Leaves the switch for the 500 below. With no default label, a compiler that checks enum
    // switches can point out a newly added Miss value here.
    case ledger::Miss::Failed: break;
    }
    return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot write the portfolio"));
}

// The caller's account, its starter lists made first when it is the demo account.
std::optional<qint64> caller(ServerContext& ctx, const ServerContext::Call& c)
{
    const qint64 account = c.session->account_id;
    // A failed seeding yields no account, and each handler that calls this stops there with a 500
    // before it reaches the ledger.
    if (!user_lists::seed_demo_lists(ctx.db(), account)) return std::nullopt;
    return account;
}

// Answers a failed account step in the write routes too, since at that point nothing has been
// asked of the ledger yet.
HttpResponse unreadable() { return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the portfolio")); }

HttpResponse not_found() { return error_response(HttpStatus::NotFound, QStringLiteral("no such portfolio")); }

// Both trade writes hand this day to read_trade_body, so the body is read against the server
// clock's date.
QDate today() { return server_clock::now().date(); }

void register_ledger_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/portfolios/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return not_found();
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        ledger::Failure f;
        // The account goes along with the id, so the lookup is made on behalf of the caller and
        // not by id alone.
        const auto body = ledger::ledger_json(ctx.db(), *account, *id, &f);
        return body ? json_response(*body) : refused(f);
    });
    ctx.route(M::Post, QStringLiteral("/v1/portfolios"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const std::optional<Json> body = json_object_body(c.request);
        // This refusal covers a body that json_object_body cannot give back as an object; wrong
        // members inside an object are caught by the next reader, which fills `detail`.
        if (!body) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        QString detail;
        const auto fields = ledger::read_portfolio_body(*body, &detail);
        if (!fields) return error_response(HttpStatus::UnprocessableEntity, detail);
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        ledger::Failure f;
        const auto made = ledger::create_portfolio(ctx.db(), *account, *fields, &f);
        // Creation answers 201 with the JSON the ledger returned, unlike the updates, which answer
        // with an empty object.
        return made ? json_response(*made, HttpStatus::Created) : refused(f);
    });
    ctx.route(M::Put, QStringLiteral("/v1/portfolios/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        // The id is tested before the body, so a malformed id with a malformed body answers 404,
        // not 422.
        if (!id) return not_found();
        const std::optional<Json> body = json_object_body(c.request);
        if (!body) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        QString detail;
        const auto fields = ledger::read_portfolio_body(*body, &detail);
        if (!fields) return error_response(HttpStatus::UnprocessableEntity, detail);
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        ledger::Failure f;
        // The ledger reports success as true. The client gets an empty object and has to read the
        // portfolio again to see its new state.
        return ledger::update_portfolio(ctx.db(), *account, *id, *fields, &f) ? json_response(Json::object()) : refused(f);
    });
    ctx.route(M::Delete, QStringLiteral("/v1/portfolios/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return not_found();
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        ledger::Failure f;
        // A successful delete has no body to send; a refused one still carries an error body.
        return ledger::delete_portfolio(ctx.db(), *account, *id, &f) ? no_content() : refused(f);
    });
    ctx.route(M::Post, QStringLiteral("/v1/portfolios/<arg>/trades"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return not_found();
        const std::optional<Json> body = json_object_body(c.request);
        if (!body) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        QString detail;
        // The flag is true here and false in the PUT below; it is the one argument in which the
        // two calls to the shared reader differ.
        const auto fields = ledger::read_trade_body(*body, true, today(), &detail);
        if (!fields) return error_response(HttpStatus::UnprocessableEntity, detail);
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        ledger::Failure f;
        // Whether the portfolio exists is first asked here. A well-formed id of no portfolio sent
        // with an invalid trade therefore answers 422, and 404 can come only once the trade is
        // valid.
        const auto made = ledger::add_trade(ctx.db(), *account, *id, *fields, &f);
        return made ? json_response(*made, HttpStatus::Created) : refused(f);
    });
    ctx.route(M::Put, QStringLiteral("/v1/portfolios/<arg>/trades/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        // Arguments are numbered in path order: 0 is the portfolio and 1 the trade. Swapping them
        // would still compile, as both are ids of the same type.
        const auto trade = parse_id(c.args.value(1));
        // One malformed id is enough for the 404, and the answer does not tell which of the two it
        // was.
        if (!id || !trade) return not_found();
        const std::optional<Json> body = json_object_body(c.request);
        if (!body) return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("a JSON object is required"));
        QString detail;
        const auto fields = ledger::read_trade_body(*body, false, today(), &detail);
        if (!fields) return error_response(HttpStatus::UnprocessableEntity, detail);
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        ledger::Failure f;
        return ledger::update_trade(ctx.db(), *account, *id, *trade, *fields, &f) ? json_response(Json::object()) : refused(f);
    });
    ctx.route(M::Delete, QStringLiteral("/v1/portfolios/<arg>/trades/<arg>"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        const auto trade = parse_id(c.args.value(1));
        if (!id || !trade) return not_found();
        const auto account = caller(ctx, c);
        if (!account) return unreadable();
        ledger::Failure f;
        // The trade is named by account, portfolio and trade id together, so keep all three when
        // changing this call.
        return ledger::delete_trade(ctx.db(), *account, *id, *trade, &f) ? no_content() : refused(f);
    });
}

void register_portfolio_routes(ServerContext& ctx)
{
    // The ledger routes have no registrar of their own; without this call only the performance
    // path would be registered.
    register_ledger_routes(ctx);
    ctx.route(M::Get, QStringLiteral("/v1/portfolios/<arg>/performance"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return error_response(HttpStatus::NotFound, QStringLiteral("no such portfolio"));
        std::optional<QDate> from;
        const QUrlQuery query = c.request.query();
        // `from` stays empty when the query lacks it, and is set only after the date has passed
        // the checks, so performance_json never receives an invalid date.
        if (query.hasQueryItem(QStringLiteral("from"))) {
            static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
            const QString text = query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded);
            const QDate date = iso.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
            // 2023-02-29 matches the pattern but is no calendar day, and 1899-12-31 is a day but
            // lies before the accepted years; both answer 422.
            if (!date.isValid() || date.year() < 1900 || date.year() > 2999)
                return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from must be a date as yyyy-MM-dd"));
            from = date;
        }
        const qint64 account = c.session->account_id;
        if (!user_lists::seed_demo_lists(ctx.db(), account))
            return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the portfolio"));
        // The pessimistic start makes an unexplained missing body a 500; only an explicit NotFound
        // becomes a 404.
        user_lists::Miss miss = user_lists::Miss::Failed;
        const auto body = portfolio_performance::performance_json(ctx.db(), account, *id,
                                                                  server_clock::now().date(), from, &miss);
        if (body) return json_response(*body);
        if (miss == user_lists::Miss::NotFound) return error_response(HttpStatus::NotFound, QStringLiteral("no such portfolio"));
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the portfolio"));
    });
}

const RouteRegistrar registrar("portfolio", register_portfolio_routes);

}  // namespace
