/*
 * Brings the server up step by step, from the database through the optional demo data to the HTTP
 * server and its context, and opens the port last, once the routes and the handler are in place. A
 * start that fails midway keeps what it has built in the members, and the destructor releases it.
 */
#include "server/terminal_server.h"

#include "server/accounts.h"
#include "server/database.h"
#include "server/memory_trim.h"
#include "server/operator_store.h"
#include "server/server_clock.h"
#include "server/http/http_server.h"
#include "server/route_registry.h"
#include "server/server_context.h"

#include <QHostAddress>

TerminalServer::TerminalServer() = default;

TerminalServer::~TerminalServer()
{
    // The HTTP server first: it stops its workers, which use the context and the database.
    http_.reset();
    context_.reset();
    database_.reset();
}

bool TerminalServer::start(const ServerOptions& options, QString* error)
{
    database_ = std::make_unique<Database>();
    if (!database_->open(options.data_dir, error)) return false;
    database_->start_checkpoints();
    trimmer_ = std::make_unique<MemoryTrimmer>();
    if (options.demo_account) {
        demo_password_ = reset_demo_account(database_->connection());
        if (demo_password_.isEmpty()) {
            *error = QStringLiteral("cannot set up the demo account");
            return false;
        }
        // The seeding needs the account's id, so the account is looked up after the reset.
        const std::optional<Account> demo = find_account_by_email(database_->connection(), DEMO_EMAIL);
        if (!demo || !operator_store::seed_demo(database_->connection(), demo->id, server_clock::today())) {
            *error = QStringLiteral("cannot set up the demo group");
            return false;
        }
    }

    HttpServerOptions http_options;
    http_options.limits.max_body_bytes = MAX_BODY_BYTES;
    http_options.header_timeout_ms = options.header_timeout_ms;
    http_options.idle_timeout_ms = options.idle_timeout_ms;
    http_ = std::make_unique<HttpServer>(http_options);
    context_ = std::make_unique<ServerContext>(*http_, *database_, options);
    for (const RouteModule& module : route_modules()) module.register_routes(*context_);
    ServerContext* context = context_.get();
    // The handler holds a bare pointer, so the context has to outlive the HTTP server's workers.
    http_->set_handler([context](const HttpRequest& request) { return context->handle(request); });

    port_ = http_->listen(QHostAddress::LocalHost, options.port);
    // With port 0 requested, port_ receives the free port that was picked, so a 0 here means that
    // listening failed.
    if (port_ == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(options.port);
        return false;
    }
    return true;
}
