#include "server/server_options.h"

#include <QCommandLineParser>

bool parse_server_options(const QStringList& arguments, ServerOptions* options, QString* error)
{
    QCommandLineParser parser;
    const QCommandLineOption port({QStringLiteral("port")}, QStringLiteral("TCP port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("N"));
    const QCommandLineOption data({QStringLiteral("data")}, QStringLiteral("Folder for the database."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption demo({QStringLiteral("demo-account")},
                                  QStringLiteral("Create the demo account and give it a new password."));
    const QCommandLineOption test({QStringLiteral("test-routes")},
                                  QStringLiteral("Mount the routes the client's tests use."));
    const QCommandLineOption rate({QStringLiteral("quote-rate")},
                                  QStringLiteral("Stream quote messages per second per socket (default 2)."),
                                  QStringLiteral("N"));
    parser.addOptions({port, data, demo, test, rate});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first());
        return false;
    }
    if (!parser.isSet(port) || !parser.isSet(data)) {
        *error = QStringLiteral("--port and --data are required");
        return false;
    }
    bool ok = false;
    const uint n = parser.value(port).toUInt(&ok);
    if (!ok || n > 65535) {
        *error = QStringLiteral("bad port: %1").arg(parser.value(port));
        return false;
    }
    if (parser.value(data).isEmpty()) {
        *error = QStringLiteral("--data needs a folder");
        return false;
    }
    int quote_rate = 2;
    if (parser.isSet(rate)) {
        quote_rate = parser.value(rate).toInt(&ok);
        if (!ok || quote_rate < 1 || quote_rate > MAX_QUOTE_RATE) {
            *error = QStringLiteral("bad quote rate: %1 (1 to %2)").arg(parser.value(rate)).arg(MAX_QUOTE_RATE);
            return false;
        }
    }
    options->port = static_cast<quint16>(n);
    options->data_dir = parser.value(data);
    options->demo_account = parser.isSet(demo);
    options->test_routes = parser.isSet(test);
    options->quote_rate = quote_rate;
    return true;
}
