#pragma once
// Command line: terminal-server --port N --data DIR [--demo-account] [--test-routes]
#include <QString>
#include <QStringList>

struct ServerOptions {
    quint16 port = 0;  // 0: any free port
    QString data_dir;
    bool demo_account = false;
    bool test_routes = false;
};

// Reads the arguments (program name first, as QCoreApplication::arguments() gives them).
// False with a message in `error` for a missing or bad value or an unknown option.
bool parse_server_options(const QStringList& arguments, ServerOptions* options, QString* error);
