#pragma once
// What the curve panel tests share: the stand-in with its test routes and the demo account
// signed in, a request client holding the server's metadata (the country combos fill from it),
// the terminal's look, panels opened with command arguments, the stand-in's fault switch, and
// whether a status line shows an error.
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>

#include "api_client.h"
#include "support/server_process.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "widgets/look.h"

class CurvePanelHarness {
public:
    bool start()
    {
        init_theme();
        apply_theme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        server_ = std::make_unique<ServerProcess>(QStringList{QStringLiteral("--test-routes")});
        if (!server_->start()) return false;
        token_ = server_->demo_token();
        if (token_.isEmpty()) return false;
        api_ = std::make_unique<ApiClient>(server_->base_url(), token_);
        api_->set_timeouts_for_testing(2.0, 2.0);
        const ServerProcess::Reply meta = server_->call("GET", QStringLiteral("/v1/meta"), {}, token_);
        if (meta.status != 200) return false;
        api_->set_meta(nlohmann::ordered_json::parse(meta.body.toStdString()));
        return true;
    }

    void stop()
    {
        api_.reset();
        server_.reset();
    }

    ServerProcess& server() { return *server_; }
    ApiClient& api() { return *api_; }

    // A GET answer of the stand-in as JSON (null on failure).
    nlohmann::ordered_json get(const QString& path) const
    {
        const ServerProcess::Reply r = server_->call("GET", path, {}, token_);
        if (r.status != 200) return nullptr;
        return nlohmann::ordered_json::parse(r.body.toStdString(), nullptr, false);
    }

    // A panel of class P, shown at `size`, its context set to no security and `args`.
    template <class P>
    std::unique_ptr<P> open(const QStringList& args = {}, QSize size = {1300, 800})
    {
        auto panel = std::make_unique<P>(*api_);
        panel->resize(size);
        panel->show();
        panel->set_context(std::nullopt, args);
        return panel;
    }

    // Switches a fault on: `target` is a path pattern ("/v1/curves/<arg>") when it holds
    // "<arg>" or `exact` is set, else a prefix of the path. `count` 0: until cleared.
    bool fault(const QString& target, const QString& kind, int count = 0, bool exact = false)
    {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        if (exact || target.contains(QLatin1String("<arg>")))
            body["path"] = target.toStdString();
        else
            body["prefix"] = target.toStdString();
        body["kind"] = kind.toStdString();
        body["method"] = "GET";
        if (kind == QLatin1String("stall")) body["stall_ms"] = 4000;
        if (count > 0) body["count"] = count;
        return server_->call("POST", QStringLiteral("/test/faults"), QByteArray::fromStdString(body.dump())).status == 201;
    }

    bool clear_faults() { return server_->call("DELETE", QStringLiteral("/test/faults")).status == 204; }

    // Whether a status line shows its text as an error.
    static bool is_error(const QLabel* label) { return label && label->property(TONE_PROPERTY).toString() == TONE_DOWN; }

private:
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<ApiClient> api_;
    QString token_;
};
