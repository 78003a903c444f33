/*
 * An update manifest and the installer it points to are generated in memory from the offered
 * version. The manifest's digest is computed over the same served_installer_script bytes that the
 * download route sends, so the two agree as long as that function gives the same bytes for the
 * same version. Links are built from the address the client used, which keeps them reachable on
 * whatever host and port it came through. With test routes on, further variants serve damaged
 * manifests, odd framing and redirects to exercise a client's checks.
 */
#include "server/routes/downloads_routes.h"

#include "server/route_registry.h"
#include "server/server_context.h"
#include "server/server_options.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QUrl>

namespace {

using Status = HttpStatus;

// Gives 64 lowercase hex digits; the upper-sha256 variant covers clients that compare the case.
QByteArray sha256_hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// scheme://host:port of the request as the client addressed it.
QString own_base(const HttpRequest& request)
{
    const QUrl url = request.url();
    QUrl base;
    base.setScheme(url.scheme().isEmpty() ? QStringLiteral("http") : url.scheme());
    base.setHost(url.host());
    // QUrl reports -1 when the URL names no port, and then none is written. The base carries no
    // path, so callers append one that starts with a slash.
    if (url.port() > 0) base.setPort(url.port());
    return base.toString(QUrl::FullyEncoded);
}

// Writes all four keys even for empty values, so a variant that needs a key to be absent has to
// erase it afterwards.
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
    static const QByteArray body = [] {
        QByteArray b;
        // 786432 + 12345 = 798777 bytes, so the last chunk is a partial one.
        const qsizetype size = 3 * 262144 + 12345;
        b.reserve(size);
        // The i / 997 term breaks the 256-byte period of i * 31. Without it the 256 KiB chunks
        // would be identical, and a client that swapped or repeated one would still get the right
        // digest. Byte 1000 is (31000 + 1) & 0xff = 25.
        for (qsizetype i = 0; i < size; ++i) b.append(static_cast<char>((i * 31 + i / 997) & 0xff));
        return b;
    }();
    return body;
}

// A 200 answer framed by hand so that its framing can be odd: a given Content-Length text,
// or none at all (chunked). The body's second part, from `split` on, follows `delay_ms` later.
HttpResponse raw_answer(const QByteArray& body, const QByteArray* length, qsizetype split = -1, int delay_ms = 0)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    QByteArray framed;
    if (length) {
        // The text goes out as given and is not compared with the body's size.
        head += "Content-Length: " + *length + "\r\n";
        framed = body;
    } else {
        head += "Transfer-Encoding: chunked\r\n";
        // The 798777 bytes of big_body become seven pieces of 100000 (size line "186a0") and one
        // of 98777 ("181d9").
        for (qsizetype at = 0; at < body.size(); at += 100000) {
            const QByteArray piece = body.mid(at, 100000);
            framed += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        // The zero-size chunk ends the body; without it a client would wait for more.
        framed += "0\r\n\r\n";
    }
    head += "Connection: close\r\n\r\n";
    HttpResponse r;
    if (split < 0) {
        r.raw.push_back({0, head + framed});
    } else {
        // The head leaves with the first part. `split` counts bytes of the framed body, so in a
        // chunked answer the size lines count too.
        r.raw.push_back({0, head + framed.left(split)});
        r.raw.push_back({delay_ms, framed.mid(split)});
    }
    return r;
}

// The location is sent as given, so a bare path keeps the client on the same scheme, host and
// port.
HttpResponse redirect_to(const QString& location)
{
    HttpResponse r(QByteArrayLiteral("text/plain"), QByteArray(), Status::Found);
    r.set_header("Location", location.toUtf8());
    return r;
}

// Both handlers copy version, since they run long after the caller's local variable is gone.
void register_test_variants(ServerContext& ctx, const QString& version)
{
    // Manifests a real server might serve by mistake.
    ctx.route(HttpMethod::Get, QStringLiteral("/downloads/test/manifest/<arg>"),
              ServerContext::Access::Public, [version](const ServerContext::Call& call) {
                  const QString variant = call.args.value(0);
                  const QString base = own_base(call.request);
                  const QString file_url = base + QStringLiteral("/downloads/") + served_installer_name(version);
                  const QString sha = QString::fromLatin1(sha256_hex(served_installer_script(version)));
                  const QString notes = release_notes(version);
                  // A well-formed digest of other bytes, so the mismatch shows once the file has
                  // been hashed, not while the manifest is parsed.
                  if (variant == QLatin1String("bad-sha256"))
                      return json_response(manifest(version, file_url, QString::fromLatin1(sha256_hex("other bytes")), notes));
                  // The key stays, with an empty value.
                  if (variant == QLatin1String("no-sha256"))
                      return json_response(manifest(version, file_url, QString(), notes));
                  if (variant == QLatin1String("upper-sha256"))
                      return json_response(manifest(version, file_url, sha.toUpper(), notes));
                  if (variant == QLatin1String("no-url")) {
                      Json j = manifest(version, file_url, sha, notes);
                      j.erase("url");
                      return json_response(j);
                  }
                  // Does not parse at all, while the array variant below is valid JSON of the
                  // wrong kind; both claim to be application/json.
                  if (variant == QLatin1String("not-json"))
                      return HttpResponse(QByteArrayLiteral("application/json"), QByteArrayLiteral("<html>no</html>"));
                  if (variant == QLatin1String("array"))
                      return HttpResponse(QByteArrayLiteral("application/json"), QByteArrayLiteral("[1, 2]"));
                  // The digest matches what test/file/big sends, so this download should verify.
                  if (variant == QLatin1String("big"))
                      return json_response(manifest(version, base + QStringLiteral("/downloads/test/file/big"),
                                                    QString::fromLatin1(sha256_hex(big_body())), notes));
                  if (variant == QLatin1String("redirect-same"))
                      return redirect_to(QStringLiteral("/downloads/latest.json"));
                  if (variant == QLatin1String("redirect-away")) {
                      QUrl away(base + QStringLiteral("/downloads/latest.json"));
                      // The port stays. The host changes just when the client used another name
                      // for the server, such as 127.0.0.1.
                      away.setHost(QStringLiteral("localhost"));
                      return redirect_to(away.toString(QUrl::FullyEncoded));
                  }
                  return error_response(HttpStatus::NotFound, QStringLiteral("not found"));
              });

    // Installer answers with odd framing, statuses and redirects.
    ctx.route(HttpMethod::Get, QStringLiteral("/downloads/test/file/<arg>"), ServerContext::Access::Public,
              [version](const ServerContext::Call& call) {
                  const QString variant = call.args.value(0);
                  const QByteArray script = served_installer_script(version);
                  const QString installer_path = QStringLiteral("/downloads/") + served_installer_name(version);
                  if (variant == QLatin1String("big")) {
                      const QByteArray length = QByteArray::number(big_body().size());
                      return raw_answer(big_body(), &length);
                  }
                  if (variant == QLatin1String("slow")) {
                      // The first part now, the rest after three seconds: time for a cancel.
                      const QByteArray length = QByteArray::number(big_body().size());
                      // 300000 bytes go first, more than one 256 KiB chunk, and the other 498777
                      // follow after the delay.
                      return raw_answer(big_body(), &length, 300000, 3000);
                  }
                  if (variant == QLatin1String("chunked")) return raw_answer(big_body(), nullptr);
                  if (variant.startsWith(QLatin1String("length-"))) {
                      // "length-abc", "length-12abc": a Content-Length that is not a number.
                      const QByteArray length = variant.mid(7).toLatin1();
                      return raw_answer(script, &length);
                  }
                  if (variant.startsWith(QLatin1String("status-"))) {
                      const int code = variant.mid(7).toInt();
                      // "status-503" answers 503. Text that is no number parses to 0 and, like any
                      // code outside 200 to 599, is answered with 400, while the message still
                      // shows the parsed code.
                      const auto status = static_cast<Status>(code >= 200 && code <= 599 ? code : 400);
                      return error_response(status, QStringLiteral("status %1").arg(code));
                  }
                  if (variant == QLatin1String("redirect-same")) return redirect_to(installer_path);
                  if (variant == QLatin1String("redirect-away")) {
                      QUrl away(own_base(call.request) + installer_path);
                      away.setHost(QStringLiteral("localhost"));
                      return redirect_to(away.toString(QUrl::FullyEncoded));
                  }
                  if (variant == QLatin1String("redirect-port")) {
                      // Same scheme and host, another port (where something else may listen).
                      QUrl elsewhere(own_base(call.request) + installer_path);
                      // Moves to port 9, or to 10 when the server itself is on 9, so the target
                      // always differs.
                      elsewhere.setPort(elsewhere.port() == 9 ? 10 : 9);
                      return redirect_to(elsewhere.toString(QUrl::FullyEncoded));
                  }
                  return error_response(HttpStatus::NotFound, QStringLiteral("not found"));
              });
}

}  // namespace

// The manifest's link and the download route's check both use this name, so they change together.
QString served_installer_name(const QString& version)
{
    return QStringLiteral("terminal-setup-%1.sh").arg(version);
}

QByteArray served_installer_script(const QString& version)
{
    // Records its arguments and the time, one line per run, then exits 0. The log is the file
    // named by TAVREL_INSTALLER_LOG, else installer.log in the user's state folder.
    QByteArray s;
    s += "#!/bin/sh\n";
    s += "# Tavrel Terminal setup " + version.toLatin1() + " (stand-in installer)\n";
    s += "log=\"${TAVREL_INSTALLER_LOG:-}\"\n";
    s += "if [ -z \"$log\" ]; then\n";
    s += "  dir=\"${XDG_STATE_HOME:-$HOME/.local/state}/tavrel-terminal\"\n";
    // A folder that cannot be created ends the script with 1, before anything is logged.
    s += "  mkdir -p \"$dir\" || exit 1\n";
    s += "  log=\"$dir/installer.log\"\n";
    s += "fi\n";
    // Quoting "$*" joins the arguments into one. Passed separately, printf would repeat its format
    // and spread a run over several lines.
    s += "printf '%s %s\\n' \"$(date -u +%Y-%m-%dT%H:%M:%SZ)\" \"$*\" >> \"$log\"\n";
    s += "exit 0\n";
    return s;
}

namespace {

void register_downloads_routes(ServerContext& ctx)
{
    // Read once at registration; the handlers keep this value.
    const QString version = ctx.options().offer_version;

    // Registered ahead of /downloads/<arg>, whose pattern also fits latest.json and whose handler
    // would answer it with 404.
    ctx.route(HttpMethod::Get, QStringLiteral("/downloads/latest.json"),
              ServerContext::Access::Public, [version](const ServerContext::Call& call) {
                  const QString url = own_base(call.request) + QStringLiteral("/downloads/") + served_installer_name(version);
                  return json_response(manifest(version, url, QString::fromLatin1(sha256_hex(served_installer_script(version))),
                                                release_notes(version)));
              });

    if (ctx.options().test_routes) register_test_variants(ctx, version);

    ctx.route(HttpMethod::Get, QStringLiteral("/downloads/<arg>"), ServerContext::Access::Public,
              [version](const ServerContext::Call& call) {
                  // The argument is just compared with the one offered name and never used as a
                  // path, so no file is read from disk.
                  if (call.args.value(0) != served_installer_name(version))
                      return error_response(HttpStatus::NotFound, QStringLiteral("not found"));
                  return HttpResponse(QByteArrayLiteral("application/x-sh"), served_installer_script(version));
              });
}

const RouteRegistrar registrar("downloads", register_downloads_routes);

}  // namespace
