// terminal-server: the stand-in terminal server on 127.0.0.1.
#include "server/accounts.h"
#include "server/server_clock.h"
#include "server/server_log.h"
#include "server/server_options.h"
#include "server/terminal_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes to [0] and the event loop watches [1]. File scope lets the handler, which
// takes no context pointer, reach them; -1 marks them as not yet opened.
int signal_fds[2] = {-1, -1};

void on_signal(int)
{
    const char c = 1;
    // Only async-signal-safe work here: the event loop reads the byte and quits.
    [[maybe_unused]] const auto n = ::write(signal_fds[0], &c, 1);
}

// Flushes after each line because stdout is fully buffered when it is a pipe, and a process
// waiting for the port line would otherwise not see it until the buffer filled or the program
// exited.
void print_line(const QByteArray& line)
{
    const QByteArray bytes = line + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("terminal-server"));

    ServerOptions options;
    QString error;
    if (!parse_server_options(QCoreApplication::arguments(), &options, &error)) {
        server_log(QStringLiteral("terminal-server: %1").arg(error));
        server_log(QStringLiteral(
            "usage: terminal-server --port N --data DIR [--demo-account] [--test-routes] [--quote-rate N] "
            "[--offer-version V] [--header-timeout-ms N] [--idle-timeout-ms N] [--clock INSTANT]"));
        // Exit status 2 means a bad command line; 1 means that setup or the server's start failed.
        return 2;
    }
    // Before anything reads the time: the database's seeding and the caches go by this clock.
    server_clock::pin(options.clock);
    if (server_clock::pinned()) {
        // With the machine's reading of the same moment, so a peer on this machine can follow
        // the pinned clock to the millisecond.
        const qint64 machine = QDateTime::currentMSecsSinceEpoch();
        server_log(QStringLiteral("clock pinned at %1, machine clock %2 ms")
                       .arg(server_clock::now().toString(Qt::ISODateWithMs))
                       .arg(machine));
    }

    // Must come before the sigaction calls, so that the handler never writes to an unopened
    // descriptor.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_fds) != 0) {
        server_log(QStringLiteral("terminal-server: cannot set up signal handling"));
        return 1;
    }
    // A signal that lands before app.exec() is not lost: its byte waits in the socket and the
    // notifier fires once the loop runs.
    QSocketNotifier notifier(signal_fds[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char c = 0;
        // Takes the byte out, since the notifier would keep firing while it stayed readable.
        [[maybe_unused]] const auto n = ::read(signal_fds[1], &c, 1);
        server_log(QStringLiteral("stopping"));
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    // Declared outside the block so that the loop's result outlives the server, which is destroyed
    // before the signal sockets are closed.
    int rc = 0;
    {
        TerminalServer server;
        if (!server.start(options, &error)) {
            server_log(QStringLiteral("terminal-server: %1").arg(error));
            return 1;
        }
        print_line("listening on http://127.0.0.1:" + QByteArray::number(server.port()));
        if (options.demo_account)
            print_line("demo account: " + DEMO_EMAIL.toUtf8() + " password: " +
                       server.demo_password().toUtf8());
        server_log(QStringLiteral("serving %1").arg(options.data_dir));
        rc = app.exec();
    }
    ::close(signal_fds[0]);
    ::close(signal_fds[1]);
    return rc;
}
