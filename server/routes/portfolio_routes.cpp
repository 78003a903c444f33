#include "server/routes/portfolio_routes.h"

#include "server/portfolio_performance.h"
#include "server/route_registry.h"
#include "server/server_context.h"
#include "server/user_lists.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

using M = HttpMethod;
using A = ServerContext::Access;

std::optional<qint64> parse_id(const QString& text)
{
    if (text.isEmpty() || text.size() > 12) return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return text.toLongLong();
}

void register_portfolio_routes(ServerContext& ctx)
{
    ctx.route(M::Get, QStringLiteral("/v1/portfolios/<arg>/performance"), A::Bearer, [&ctx](const ServerContext::Call& c) {
        const auto id = parse_id(c.args.value(0));
        if (!id) return error_response(HttpStatus::NotFound, QStringLiteral("no such portfolio"));
        std::optional<QDate> from;
        const QUrlQuery query = c.request.query();
        if (query.hasQueryItem(QStringLiteral("from"))) {
            static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
            const QString text = query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded);
            const QDate date = iso.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
            if (!date.isValid() || date.year() < 1900 || date.year() > 2999)
                return error_response(HttpStatus::UnprocessableEntity, QStringLiteral("from must be a date as yyyy-MM-dd"));
            from = date;
        }
        const qint64 account = c.session->account_id;
        if (!user_lists::seed_demo_lists(ctx.db(), account))
            return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the portfolio"));
        user_lists::Miss miss = user_lists::Miss::Failed;
        const auto body = portfolio_performance::performance_json(ctx.db(), account, *id,
                                                                  QDateTime::currentDateTimeUtc().date(), from, &miss);
        if (body) return json_response(*body);
        if (miss == user_lists::Miss::NotFound) return error_response(HttpStatus::NotFound, QStringLiteral("no such portfolio"));
        return error_response(HttpStatus::InternalServerError, QStringLiteral("cannot read the portfolio"));
    });
}

const RouteRegistrar registrar("portfolio", register_portfolio_routes);

}  // namespace
