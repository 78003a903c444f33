#pragma once
// What the curve panel tests add to the panel fixture: the server's metadata on the request
// client (the country combos fill from it, as after the terminal's start-up probes), short
// time-outs so a stalled answer fails fast, panels opened on command arguments without a
// security, faults on one exact path ("/v1/curves/US" and not "/v1/curves/US-HQM"), and
// whether a status line shows an error.
#include <QtTest>

#include <QLabel>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "support/client/panel_fixture.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/look.h"

class CurvePanelHarness {
public:
    bool start()
    {
        if (!fx_.start()) return false;
        fx_.api().set_timeouts_for_testing(2.0, 2.0);
        const nlohmann::ordered_json meta = get(QStringLiteral("/v1/meta"));
        if (!meta.is_object()) return false;
        fx_.api().set_meta(meta);
        return true;
    }

    void stop() { fx_.clear_faults(); }

    PanelFixture& fixture() { return fx_; }
    ServerProcess& server() { return fx_.server(); }
    ApiClient& api() { return fx_.api(); }

    // A GET answer of the stand-in as JSON (null on failure).
    nlohmann::ordered_json get(const QString& path)
    {
        const ServerProcess::Reply r = fx_.server().call("GET", path, {}, fx_.token());
        if (r.status != 200) return nullptr;
        return nlohmann::ordered_json::parse(r.body.toStdString(), nullptr, false);
    }

    // A panel of class P on no security and the command's `args`, shown at 1300×800.
    template <class P>
    std::unique_ptr<P> open(const QStringList& args = {})
    {
        return fx_.open<P>(QString(), PanelFixture::Opening{args});
    }

    // Switches a fault on: `target` is a path pattern ("/v1/curves/<arg>/history") when it
    // holds "<arg>" or `exact` is set, else a prefix of the path. `count` 0: until cleared.
    bool fault(const QString& target, const QString& kind, int count = 0, bool exact = false)
    {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body[exact || target.contains(QLatin1String("<arg>")) ? "path" : "prefix"] = target.toStdString();
        body["kind"] = kind.toStdString();
        body["method"] = "GET";
        if (kind == QLatin1String("stall")) body["stall_ms"] = 4000;
        if (count > 0) body["count"] = count;
        return fx_.server().call("POST", QStringLiteral("/test/faults"), QByteArray::fromStdString(body.dump())).status == 201;
    }

    bool clear_faults() { return fx_.clear_faults(); }

    // Whether a status line shows its text as an error.
    static bool is_error(const QLabel* label) { return label && label->property(TONE_PROPERTY).toString() == TONE_DOWN; }

private:
    PanelFixture fx_;
};
