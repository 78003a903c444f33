#pragma once
// Everything a panel test needs around the panel: the stand-in (with its test routes),
// the demo account signed in, a request client with its token, the terminal's look, a
// private settings store, securities resolved through the server as the terminal resolves
// them, and the panel of any class opened on one, shown, waited for and grabbed. The
// stand-in's fault switch makes any path fail, so a panel's error paths meet the real server.
//
//   PanelFixture fx;                                  // a member of the test class
//   QVERIFY(fx.start());                              // in initTestCase
//   auto gp = fx.open<ChartPanel>("AAPL:US", {}, ChartPanel::EOD, ...constructor arguments);
//   QVERIFY(fx.wait_painted(*gp, [&] { return find_named<PriceChart>(gp.get(), "chart")->bar_count() > 0; }));
//   QVERIFY(fx.grab_to_artifact(*gp, "gp_aapl"));     // gp_aapl.png and gp_aapl_half.png
//   QVERIFY(fx.fault("/v1/securities/", "500"));      // then reload and read the status
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "shell/command/security_summary.h"
#include "support/server_process.h"

class AccountSettings;
class ApiClient;
class QLabel;
class QWidget;

class PanelFixture {
public:
    // How a panel is opened: the command's arguments and the size it is shown at.
    struct Opening {
        QStringList args;
        QSize size{1300, 800};
    };

    // The width of the narrow grab: a dock at half of a 1680 px wide window.
    static constexpr int HALF_WIDTH = 840;

    // `server_args` are passed to the stand-in after --test-routes.
    explicit PanelFixture(const QStringList& server_args = {});
    ~PanelFixture();
    PanelFixture(const PanelFixture&) = delete;
    PanelFixture& operator=(const PanelFixture&) = delete;

    // Starts the stand-in, signs the demo account in, builds the client and applies the look.
    bool start();

    ServerProcess& server() { return *server_; }
    ApiClient& api() { return *api_; }
    const QString& token() const { return token_; }
    // A settings store of the fixture's own, for panels that remember choices.
    AccountSettings& settings() { return *settings_; }

    // The security the server finds for "TICKER" or "TICKER:EXCHANGE", picked as the
    // terminal's resolver picks it; none when the search finds nothing or fails.
    std::optional<SecuritySummary> security(const QString& symbol);

    // A P built as P(api(), ctor...), its context set to the security of `symbol` (none for
    // an empty symbol) and `opening.args`, shown at `opening.size`. Null when the symbol
    // does not resolve.
    template <class P, class... Ctor>
    std::unique_ptr<P> open(const QString& symbol, const Opening& opening, Ctor&&... ctor)
    {
        std::optional<SecuritySummary> target;
        if (!symbol.isEmpty()) {
            target = security(symbol);
            if (!target) return nullptr;
        }
        return open_on<P>(target, opening, std::forward<Ctor>(ctor)...);
    }

    // The same on a security already at hand.
    template <class P, class... Ctor>
    std::unique_ptr<P> open_on(const std::optional<SecuritySummary>& target, const Opening& opening, Ctor&&... ctor)
    {
        auto panel = std::make_unique<P>(*api_, std::forward<Ctor>(ctor)...);
        show(*panel, opening.size);
        panel->set_context(target, opening.args);
        return panel;
    }

    // Runs the event loop until `ready` holds (the panel has its data), then until the panel
    // has painted once more, with nothing deferred left. False on a time-out.
    bool wait_painted(QWidget& panel, const std::function<bool()>& ready, int timeout_ms = 15000);

    // Saves the panel at its size to test-artifacts/<name>.png, then, in a container
    // HALF_WIDTH wide as a half-width dock holds it, to <name>_half.png, each once the layout
    // has settled. `settle` runs just before each grab, for a panel that coalesces updates on
    // a timer of its own (a chart's range update). The panel is back on its own at its size
    // afterwards.
    bool grab_to_artifact(QWidget& panel, const QString& name, const std::function<void()>& settle = {});

    // Switches a stand-in fault on for every request whose path starts with `path_prefix`
    // (the path as sent, without the query): "500", "stall", "truncate" or "wrong_types".
    // Empty `method`: every method. False when the stand-in refused it (or has no switch).
    bool fault(const QString& path_prefix, const QString& kind, const QByteArray& method = "GET");
    // Switches every fault off.
    bool clear_faults();

    // Whether a label is drawn in the error colour (a status line after a failure).
    static bool error_coloured(QLabel* label);

private:
    static void show(QWidget& panel, QSize size);

    QStringList server_args_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<ApiClient> api_;
    QString token_;
    QTemporaryDir dir_;
    std::unique_ptr<AccountSettings> settings_;
};
