#include "server/terminal_server.h"

#include "server/account_routes.h"
#include "server/accounts.h"
#include "server/auth_routes.h"
#include "server/company_routes.h"
#include "server/database.h"
#include "server/downloads_routes.h"
#include "server/macro_routes.h"
#include "server/meta_routes.h"
#include "server/metrics_routes.h"
#include "server/prefs_routes.h"
#include "server/prices_routes.h"
#include "server/profile_routes.h"
#include "server/securities_routes.h"
#include "server/server_context.h"
#include "server/stream_server.h"
#include "server/test_routes.h"

#include <QHostAddress>
#include <QHttpServer>

TerminalServer::TerminalServer() = default;

TerminalServer::~TerminalServer()
{
    // The routes hold the context; the context holds the database.
    http_.reset();
    context_.reset();
    database_.reset();
}

bool TerminalServer::start(const ServerOptions& options, QString* error)
{
    database_ = std::make_unique<Database>();
    if (!database_->open(options.data_dir, error)) return false;
    if (options.demo_account) {
        demo_password_ = reset_demo_account(database_->connection());
        if (demo_password_.isEmpty()) {
            *error = QStringLiteral("cannot set up the demo account");
            return false;
        }
    }

    http_ = std::make_unique<QHttpServer>();
    context_ = std::make_unique<ServerContext>(*http_, *database_);
    // Each area registers its routes here, one line each.
    register_meta_routes(*context_);
    register_auth_routes(*context_);
    register_account_routes(*context_, options.test_routes);
    register_securities_routes(*context_);
    register_prices_routes(*context_);
    register_metrics_routes(*context_);
    register_company_routes(*context_);
    register_macro_routes(*context_);
    register_prefs_routes(*context_);
    register_profile_routes(*context_);
    register_downloads_routes(*context_, options);
    register_stream(*context_, options.quote_rate);
    if (options.test_routes) register_test_routes(*http_);
    context_->install_missing_handler();

    port_ = http_->listen(QHostAddress::LocalHost, options.port);
    if (port_ == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(options.port);
        return false;
    }
    return true;
}
