/*
 * Turns the argument list into a ServerOptions, or into one error message for the first check that
 * fails. Qt's parser sorts the arguments by option; the values are then converted, checked and
 * held in locals one after another. The struct is written only after the last check, so a caller
 * that gets false still has it as it was. An option left out gets its default from here, whatever
 * the struct held before.
 */
#include "server/server_options.h"

#include "server/server_clock.h"

#include <QCommandLineParser>
#include <QRegularExpression>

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
    const QCommandLineOption offer({QStringLiteral("offer-version")},
                                   QStringLiteral("Client version the update manifest offers (default: the current one)."),
                                   QStringLiteral("V"));
    const QCommandLineOption header_timeout({QStringLiteral("header-timeout-ms")},
                                            QStringLiteral("Time a request's headers may take to arrive (default %1).")
                                                .arg(DEFAULT_HEADER_TIMEOUT_MS),
                                            QStringLiteral("N"));
    const QCommandLineOption idle_timeout({QStringLiteral("idle-timeout-ms")},
                                          QStringLiteral("Time an idle connection is kept (default %1).")
                                              .arg(DEFAULT_IDLE_TIMEOUT_MS),
                                          QStringLiteral("N"));
    const QCommandLineOption clock({QStringLiteral("clock")},
                                   QStringLiteral("Start the stand-in's clock at this instant (ISO 8601 with a zone, or a date) "
                                                  "and let it run on (default: the machine's clock)."),
                                   QStringLiteral("INSTANT"));
    parser.addOptions({port, data, demo, test, rate, offer, header_timeout, idle_timeout, clock});
    // parse() returns false and leaves the text in errorText(), where process() would print it and
    // end the program.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // No option is given as a bare word, so a folder typed without --data is refused instead of
    // being ignored.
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
    // toUInt() clears ok for an empty value, for letters and for "-1". 70000 converts well, but
    // the cast to quint16 at the end would turn it into 4464.
    if (!ok || n > 65535) {
        *error = QStringLiteral("bad port: %1").arg(parser.value(port));
        return false;
    }
    // isSet() is also true for "--data=", so an empty folder needs its own check.
    if (parser.value(data).isEmpty()) {
        *error = QStringLiteral("--data needs a folder");
        return false;
    }
    int quote_rate = 2;
    if (parser.isSet(rate)) {
        quote_rate = parser.value(rate).toInt(&ok);
        // Zero and negative rates are refused here, while the stream setup would quietly raise
        // them to 1.
        if (!ok || quote_rate < 1 || quote_rate > MAX_QUOTE_RATE) {
            *error = QStringLiteral("bad quote rate: %1 (1 to %2)").arg(parser.value(rate)).arg(MAX_QUOTE_RATE);
            return false;
        }
    }
    QString offer_version = QString::fromLatin1(DEFAULT_OFFER_VERSION);
    if (parser.isSet(offer)) {
        // The text goes into the installer's file name and URL: letters, digits, ".", "-" and
        // "_" only, so junk versions can still be offered to test the client's comparison.
        offer_version = parser.value(offer);
        // At least one character is needed, so an empty value fails too. "2.0_beta-1" passes;
        // "1/2" does not.
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
        if (!allowed.match(offer_version).hasMatch()) {
            *error = QStringLiteral("bad offer version: %1").arg(offer_version);
            return false;
        }
    }
    // Both arrays keep the same order, header first and idle second, and the assignments at the
    // end rely on it. An option that is not given leaves its default in place.
    int timeouts[2] = {DEFAULT_HEADER_TIMEOUT_MS, DEFAULT_IDLE_TIMEOUT_MS};
    const QCommandLineOption* timeout_options[2] = {&header_timeout, &idle_timeout};
    for (int i = 0; i < 2; ++i) {
        if (!parser.isSet(*timeout_options[i])) continue;
        const QString text = parser.value(*timeout_options[i]);
        timeouts[i] = text.toInt(&ok);
        if (!ok || timeouts[i] < 50 || timeouts[i] > 3600000) {
            *error = QStringLiteral("bad time-out: %1 (50 to 3600000 ms)").arg(text);
            return false;
        }
    }
    // Stays invalid without --clock, which is how the struct asks for the machine's clock. An
    // unreadable instant must therefore fail here: passed on, it would look like no option at all.
    QDateTime clock_start;
    if (parser.isSet(clock)) {
        clock_start = server_clock::parse_instant(parser.value(clock));
        if (!clock_start.isValid()) {
            *error = QStringLiteral("bad clock: %1 (for example 2027-01-04T10:00:00Z)").arg(parser.value(clock));
            return false;
        }
    }
    options->port = static_cast<quint16>(n);
    options->data_dir = parser.value(data);
    options->demo_account = parser.isSet(demo);
    options->test_routes = parser.isSet(test);
    options->quote_rate = quote_rate;
    options->offer_version = offer_version;
    options->header_timeout_ms = timeouts[0];
    options->idle_timeout_ms = timeouts[1];
    options->clock = clock_start;
    return true;
}
