#pragma once
// Command line: terminal-server --port N --data DIR [--demo-account] [--test-routes]
//               [--quote-rate N] [--offer-version V] [--header-timeout-ms N] [--idle-timeout-ms N]
//               [--clock INSTANT]
#include <QDateTime>
#include <QString>
#include <QStringList>

// Upper bound of --quote-rate.
inline constexpr int MAX_QUOTE_RATE = 100000;
// Defaults of the connection time-outs (see HttpServerOptions).
inline constexpr int DEFAULT_HEADER_TIMEOUT_MS = 10000;
inline constexpr int DEFAULT_IDLE_TIMEOUT_MS = 30000;

// The client version the update manifest offers when --offer-version is not given: the
// current client, so no update is offered.
inline constexpr char DEFAULT_OFFER_VERSION[] = TAVREL_VERSION;  // the current client

struct ServerOptions {
    quint16 port = 0;  // 0: any free port
    QString data_dir;
    bool demo_account = false;
    bool test_routes = false;
    int quote_rate = 2;  // stream quote messages per second per socket
    QString offer_version = QString::fromLatin1(DEFAULT_OFFER_VERSION);  // the manifest's version
    int header_timeout_ms = DEFAULT_HEADER_TIMEOUT_MS;  // a request's head must arrive within this
    int idle_timeout_ms = DEFAULT_IDLE_TIMEOUT_MS;      // an idle connection is closed after this
    QDateTime clock;  // the instant the stand-in's clock starts at; invalid: the machine's clock
};

// Reads the arguments (program name first, as QCoreApplication::arguments() gives them).
// False with a message in `error` for a missing or bad value or an unknown option.
bool parse_server_options(const QStringList& arguments, ServerOptions* options, QString* error);
