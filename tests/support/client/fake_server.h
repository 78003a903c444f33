#pragma once
// A loopback HTTP server whose answers a test scripts, for the dialogs' cases the stand-in
// cannot play: odd answers, and answers held back until the test lets them go. It records
// every request it receives.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class ApiClient;
class QHttpServer;
class QHttpServerResponder;

class FakeServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
        bool held = false;  // kept back until release()
    };
    struct Request {
        QByteArray method;
        QString path;
        QByteArray body;
    };

    // Listens on 127.0.0.1 on a port the system picks.
    FakeServer();
    // Held answers whose client is still connected are sent first.
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    QString url() const;
    bool listening() const { return port_ != 0; }

    // The n-th request to `path` gets answers[n], the last one once they run out. A path
    // without answers gets 404 {"detail": "not found"}.
    void answer(const QString& path, QList<Answer> answers);
    void answer(const QString& path, const Answer& a) { answer(path, QList<Answer>{a}); }

    // What arrived, oldest first.
    const QList<Request>& requests() const { return requests_; }
    int hits(const QString& path) const;
    QList<QByteArray> bodies(const QString& path) const;

    // Answers held back and not sent yet.
    int held() const { return int(held_.size()); }
    // Sends every held answer, oldest first, and answers how many went out.
    int release();

    // The barrier for "nothing more comes of it": once the answers in question were sent,
    // a probe (GET /probe) through a client of this server's own comes back after they were
    // delivered.
    bool probe_answered();

private:
    struct Held;
    struct Script {
        QList<Answer> answers;
        int used = 0;
    };

    std::unique_ptr<QHttpServer> server_;
    quint16 port_ = 0;
    QHash<QString, Script> scripts_;
    QList<Request> requests_;
    QList<std::shared_ptr<Held>> held_;
    std::unique_ptr<ApiClient> probe_client_;
};
