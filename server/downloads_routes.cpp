/*
 * Serves an update feed built in memory: a JSON manifest gives the version, the installer's
 * address, its SHA-256 and some notes, and a second route hands out the script the manifest
 * describes. Both rebuild the script from the offered version, so the hash holds as long as one
 * version gives the same bytes on each call. With test routes on, a further set answers with
 * broken manifests, odd framing, error statuses and redirects, to try out a client's download
 * code. The handlers keep their own copy of the version and share no state beyond one cached test
 * body.
 */
#include "server/downloads_routes.h"

#include "server/server_context.h"
#include "server/server_options.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

using Status = QHttpServerResponder::StatusCode;

// The digest comes out as 64 lower-case hex digits; the "upper-sha256" variant relies on that to
// differ from the normal manifest.
QByteArray sha256_hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// scheme://host:port of the request as the client addressed it.
QString own_base(const QHttpServerRequest& request)
{
    const QUrl url = request.url();
    QUrl base;
    base.setScheme(url.scheme().isEmpty() ? QStringLiteral("http") : url.scheme());
    base.setHost(url.host());
    // QUrl reports -1 when the address has no port, and the base then goes without one too. Host
    // and port come from the request, so links in a manifest work under the name the client used.
    if (url.port() > 0) base.setPort(url.port());
    return base.toString(QUrl::FullyEncoded);
}

// The four keys are set whatever their values, so an empty hash still leaves a "sha256" key in the
// object. A caller that wants a key gone must erase it afterwards, as the "no-url" variant does.
Json manifest(const QString& version, const QString& url, const QString& sha256, const QString& notes)
{
    Json j = Json::object();
    j["version"] = to_std(version);
    j["url"] = to_std(url);
    j["sha256"] = to_std(sha256);
    j["notes"] = to_std(notes);
    return j;
}

QString release_notes(const QString& version)
{
    return QStringLiteral("Tavrel Terminal %1. Faster charts and a quieter status bar.").arg(version);
}

// A deterministic body of a little more than three 256 KiB chunks.
QByteArray big_body()
{
    // Built on first use and kept: 3 * 262144 + 12345 = 798777 bytes. The "big" manifest hashes
    // this body and the file route sends it, so both must see the same bytes.
    static const QByteArray body = [] {
        QByteArray b;
        const qsizetype size = 3 * 262144 + 12345;
        b.reserve(size);
        // i * 31 alone repeats after 256 bytes, which would make the full 256 KiB chunks identical
        // and hide a swapped one from the hash. Adding i / 997 shifts the pattern as it goes.
        for (qsizetype i = 0; i < size; ++i) b.append(static_cast<char>((i * 31 + i / 997) & 0xff));
        return b;
    }();
    return body;
}

// Writes a 200 answer by hand so that its framing can be odd: a given Content-Length text, or
// none at all (chunked).
void write_raw(QHttpServerResponder& responder, const QByteArray& body, const QByteArray* length)
{
    responder.writeStatusLine(Status::Ok);
    responder.writeHeader("Content-Type", "application/octet-stream");
    // The length text goes out as given, without a check against the body, which is sent whole
    // either way. A null pointer selects chunked framing instead.
    if (length) {
        responder.writeHeader("Content-Length", *length);
        responder.writeBody(body);
        return;
    }
    responder.writeHeader("Transfer-Encoding", "chunked");
    QByteArray framed;
    // The size line is in hex and counts the data without its line ends. The big body gives seven
    // pieces of 100000 bytes ("186a0") and a last one of 98777 ("181d9").
    for (qsizetype at = 0; at < body.size(); at += 100000) {
        const QByteArray piece = body.mid(at, 100000);
        framed += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    // The zero-size chunk marks the end of the body; without it the client would keep waiting for
    // more.
    framed += "0\r\n\r\n";
    responder.writeBody(framed);
}

QHttpServerResponse redirect_to(const QString& location)
{
    // Answers 302 with an empty body. A location without a host is resolved by the client against
    // the address it asked, which is how the "redirect-same" variants stay on this server.
    QHttpServerResponse r(QByteArrayLiteral("text/plain"), QByteArray(), Status::Found);
    r.setHeader("Location", location.toUtf8());
    return r;
}

// The handlers run long after this function has returned, so they capture the version by value.
void register_test_variants(ServerContext& ctx, const QString& version)
{
    // Manifests a real server might serve by mistake.
    ctx.route(QHttpServerRequest::Method::Get, QStringLiteral("/downloads/test/manifest/<arg>"),
              ServerContext::Access::Public, [version](const ServerContext::Call& call) {
                  const QString variant = call.args.value(0);
                  const QString base = own_base(call.request);
                  const QString file_url = base + QStringLiteral("/downloads/") + served_installer_name(version);
                  const QString sha = QString::fromLatin1(sha256_hex(served_installer_script(version)));
                  const QString notes = release_notes(version);
                  // A well-formed hash of different bytes: the manifest parses, and the mismatch
                  // shows only once the file has been downloaded and hashed.
                  if (variant == QLatin1String("bad-sha256"))
                      return json_response(manifest(version, file_url, QString::fromLatin1(sha256_hex("other bytes")), notes));
                  if (variant == QLatin1String("no-sha256"))
                      return json_response(manifest(version, file_url, QString(), notes));
                  if (variant == QLatin1String("upper-sha256"))
                      return json_response(manifest(version, file_url, sha.toUpper(), notes));
                  if (variant == QLatin1String("no-url")) {
                      Json j = manifest(version, file_url, sha, notes);
                      j.erase("url");
                      return json_response(j);
                  }
                  if (variant == QLatin1String("not-json"))
                      return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArrayLiteral("<html>no</html>"));
                  if (variant == QLatin1String("array"))
                      return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArrayLiteral("[1, 2]"));
                  // Here address and hash both belong to the big body, so a client that checks the
                  // download should accept it.
                  if (variant == QLatin1String("big"))
                      return json_response(manifest(version, base + QStringLiteral("/downloads/test/file/big"),
                                                    QString::fromLatin1(sha256_hex(big_body())), notes));
                  if (variant == QLatin1String("redirect-same"))
                      return redirect_to(QStringLiteral("/downloads/latest.json"));
                  if (variant == QLatin1String("redirect-away")) {
                      // Only the host is replaced; scheme, port and path stay. It counts as
                      // another host only for a client that addressed the server by something
                      // other than localhost.
                      QUrl away(base + QStringLiteral("/downloads/latest.json"));
                      away.setHost(QStringLiteral("localhost"));
                      return redirect_to(away.toString(QUrl::FullyEncoded));
                  }
                  return error_response(HttpStatus::NotFound, QStringLiteral("not found"));
              });

    // Installer answers with odd framing, statuses and redirects.
    ctx.http().route(
        QStringLiteral("/downloads/test/file/<arg>"), QHttpServerRequest::Method::Get,
        [version](const QString& variant, const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QByteArray script = served_installer_script(version);
            const QString installer_path = QStringLiteral("/downloads/") + served_installer_name(version);
            if (variant == QLatin1String("big")) {
                const QByteArray length = QByteArray::number(big_body().size());
                write_raw(responder, big_body(), &length);
            } else if (variant == QLatin1String("slow")) {
                // The first part now, the rest after three seconds: time for a cancel.
                const QByteArray body = big_body();
                // The full 798777 bytes are announced but 300000 sent, so the client knows that
                // 498777 are still to come and shows a download in progress.
                responder.writeStatusLine(Status::Ok);
                responder.writeHeader("Content-Type", "application/octet-stream");
                responder.writeHeader("Content-Length", QByteArray::number(body.size()));
                responder.writeBody(body.left(300000));
                // The handler returns before the rest is sent, so the responder moves to the heap
                // and the timer's callback takes over its deletion.
                auto* pending = new QHttpServerResponder(std::move(responder));
                // The QPointer turns null when the socket is destroyed, which lets the callback
                // tell a vanished client from a live one.
                QPointer<QTcpSocket> socket = pending->socket();
                QTimer::singleShot(3000, [pending, socket, body] {
                    // A responder whose socket is gone would touch it on destruction: leave it.
                    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
                    pending->writeBody(body.mid(300000));
                    delete pending;
                });
            } else if (variant == QLatin1String("chunked")) {
                write_raw(responder, big_body(), nullptr);
            } else if (variant.startsWith(QLatin1String("length-"))) {
                // "length-abc", "length-12abc": a Content-Length that is not a number.
                const QByteArray length = variant.mid(7).toLatin1();
                write_raw(responder, script, &length);
            } else if (variant.startsWith(QLatin1String("status-"))) {
                const int code = variant.mid(7).toInt();
                // Text that is not a number becomes 0, and codes outside 200 to 599 are sent as
                // 400, while the message keeps the parsed number: "status-700" answers 400 with
                // "status 700".
                const auto status = static_cast<Status>(code >= 200 && code <= 599 ? code : 400);
                error_response(status, QStringLiteral("status %1").arg(code)).write(std::move(responder));
            } else if (variant == QLatin1String("redirect-same")) {
                redirect_to(installer_path).write(std::move(responder));
            } else if (variant == QLatin1String("redirect-away")) {
                QUrl away(own_base(request) + installer_path);
                away.setHost(QStringLiteral("localhost"));
                redirect_to(away.toString(QUrl::FullyEncoded)).write(std::move(responder));
            } else {
                error_response(HttpStatus::NotFound, QStringLiteral("not found")).write(std::move(responder));
            }
        });
}

}  // namespace

// The manifest's link, the redirects and the download route's check all take the name from here,
// so they change together. Version 1.2.3 gives terminal-setup-1.2.3.sh.
QString served_installer_name(const QString& version)
{
    return QStringLiteral("terminal-setup-%1.sh").arg(version);
}

QByteArray served_installer_script(const QString& version)
{
    // Records its arguments and the time, one line per run, then exits 0. The log is the file
    // named by TAVREL_INSTALLER_LOG, else installer.log in the user's state folder.
    QByteArray s;
    // The text may depend on nothing but the version: the manifest hashes one call's result and
    // the download route sends another's, so a time or a random value in here would break the
    // check.
    s += "#!/bin/sh\n";
    s += "# Tavrel Terminal setup " + version.toLatin1() + " (stand-in installer)\n";
    // A variable that is unset or empty leads to the default folder.
    s += "log=\"${TAVREL_INSTALLER_LOG:-}\"\n";
    s += "if [ -z \"$log\" ]; then\n";
    s += "  dir=\"${XDG_STATE_HOME:-$HOME/.local/state}/tavrel-terminal\"\n";
    s += "  mkdir -p \"$dir\" || exit 1\n";
    s += "  log=\"$dir/installer.log\"\n";
    s += "fi\n";
    // Date and arguments are expanded when the script runs, not when it is built, so they leave
    // the served bytes unchanged. "$*" joins the arguments with spaces, and ">>" keeps the earlier
    // runs.
    s += "printf '%s %s\\n' \"$(date -u +%Y-%m-%dT%H:%M:%SZ)\" \"$*\" >> \"$log\"\n";
    s += "exit 0\n";
    return s;
}

void register_downloads_routes(ServerContext& ctx, const ServerOptions& options)
{
    const QString version = options.offer_version;

    ctx.route(QHttpServerRequest::Method::Get, QStringLiteral("/downloads/latest.json"),
              ServerContext::Access::Public, [version](const ServerContext::Call& call) {
                  const QString url = own_base(call.request) + QStringLiteral("/downloads/") + served_installer_name(version);
                  return json_response(manifest(version, url, QString::fromLatin1(sha256_hex(served_installer_script(version))),
                                                release_notes(version)));
              });

    if (options.test_routes) register_test_variants(ctx, version);

    ctx.route(QHttpServerRequest::Method::Get, QStringLiteral("/downloads/<arg>"), ServerContext::Access::Public,
              [version](const ServerContext::Call& call) {
                  // The argument is compared with the one name on offer and is not used as a path;
                  // other names, including those of older versions, get a 404.
                  if (call.args.value(0) != served_installer_name(version))
                      return error_response(HttpStatus::NotFound, QStringLiteral("not found"));
                  return QHttpServerResponse(QByteArrayLiteral("application/x-sh"), served_installer_script(version));
              });
}
