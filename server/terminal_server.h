#pragma once
// The stand-in terminal server: database, routes and the loopback listener.
#include "server/server_options.h"

#include <QString>

#include <memory>

class Database;
class HttpServer;
class ServerContext;

class MemoryTrimmer;

class TerminalServer {
public:
    TerminalServer();
    ~TerminalServer();
    TerminalServer(const TerminalServer&) = delete;
    TerminalServer& operator=(const TerminalServer&) = delete;

    // Opens the database, resets the demo account when asked, registers every route module
    // and listens on 127.0.0.1. False with a message in `error` on failure.
    bool start(const ServerOptions& options, QString* error);

    quint16 port() const { return port_; }
    // The demo account's password of this start (empty without --demo-account).
    QString demo_password() const { return demo_password_; }

private:
    std::unique_ptr<Database> database_;
    std::unique_ptr<HttpServer> http_;
    std::unique_ptr<ServerContext> context_;
    std::unique_ptr<MemoryTrimmer> trimmer_;
    quint16 port_ = 0;
    QString demo_password_;
};
