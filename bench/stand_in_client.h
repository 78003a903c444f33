#pragma once
// What the stand-in's own benchmarks share: starting the real terminal-server binary on a free
// loopback port, signing in as its demo account, and a libcurl client per thread with a
// keep-alive handle of its own. TAVREL_SERVER_BIN names another terminal-server binary to
// measure (default: the one built here), so that an older build can be measured the same way.
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <curl/curl.h>

#include <cstdio>
#include <string>

namespace stand_in_client {

inline std::string base;  // http://127.0.0.1:PORT
inline std::string auth;  // the Authorization header line, once signed in

inline size_t sink(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct Client {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    std::string body;

    // `fresh_connections`: a new connection for every request instead of keeping one alive.
    explicit Client(bool fresh_connections = false)
    {
        if (!auth.empty()) headers = curl_slist_append(headers, auth.c_str());
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, sink);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        if (fresh_connections) curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    }
    ~Client()
    {
        curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The status of a GET of `path`; 0 on a transport failure.
    long get(const std::string& path)
    {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        return perform(path);
    }

    // The status of `method path` with `payload` as its body; 0 on a transport failure.
    long send(const char* method, const std::string& path, const std::string& payload)
    {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, long(payload.size()));
        return perform(path);
    }

    // The integer member "id" of the last answer, or 0.
    long long answered_id() const
    {
        static const QRegularExpression id(QStringLiteral("\"id\":(\\d+)"));
        const auto m = id.match(QString::fromStdString(body));
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }

private:
    long perform(const std::string& path)
    {
        body.clear();
        const std::string url = base + path;
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        long status = 0;
        if (curl_easy_perform(handle) != CURLE_OK) return 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
};

// Starts the stand-in in `server` over `data_dir` with the demo account, its request log sent
// nowhere (so it never blocks on a full pipe), and signs in: `base` and `auth` are set. False,
// with the reason on standard error, when it did not start or the sign-in failed.
inline bool start_and_sign_in(QProcess& server, const QString& data_dir, const QString& default_binary)
{
    QString binary = qEnvironmentVariable("TAVREL_SERVER_BIN");
    if (binary.isEmpty()) binary = default_binary;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(binary, {"--port", "0", "--data", data_dir, "--demo-account"});
    QString port, password;
    static const QRegularExpression listening(R"(listening on http://127\.0\.0\.1:(\d+))");
    static const QRegularExpression demo(R"(demo account: \S+ password: (\S+))");
    while ((port.isEmpty() || password.isEmpty()) && server.waitForReadyRead(10000)) {
        while (server.canReadLine()) {
            const QString line = QString::fromUtf8(server.readLine());
            if (auto m = listening.match(line); m.hasMatch()) port = m.captured(1);
            if (auto m = demo.match(line); m.hasMatch()) password = m.captured(1);
        }
    }
    if (port.isEmpty() || password.isEmpty()) {
        std::fprintf(stderr, "terminal-server did not start: %s\n", qPrintable(binary));
        return false;
    }
    base = "http://127.0.0.1:" + port.toStdString();
    Client login;
    login.send("POST", "/v1/auth/login",
               "{\"username\":\"demo@tavrel.test\",\"password\":\"" + password.toStdString() + "\"}");
    static const QRegularExpression token(QStringLiteral("\"token\":\"([A-Za-z0-9_-]+)\""));
    const auto m = token.match(QString::fromStdString(login.body));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "cannot sign in\n");
        return false;
    }
    auth = "Authorization: Bearer " + m.captured(1).toStdString();
    return true;
}

}  // namespace stand_in_client
