#include "support/client/panel_fixture.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "core/api_client.h"
#include "shell/command/symbol_resolver.h"
#include "core/requester.h"
#include "core/settings.h"
#include "support/event_loop.h"
#include "core/palette.h"
#include "widgets/theme.h"

namespace {

constexpr int SETTLE_PASSES = 10;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) : widget_(&widget) { widget.installEventFilter(this); }
    ~PaintCounter() override
    {
        if (widget_) widget_->removeEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, so counting does not stop the paint.
        return false;
    }

private:
    QPointer<QWidget> widget_;
};

}  // namespace

PanelFixture::PanelFixture(const QStringList& server_args) : server_args_(server_args) {}

PanelFixture::~PanelFixture()
{
    // The client goes before the server it talks to.
    api_.reset();
    server_.reset();
}

bool PanelFixture::start()
{
    // A caret that never blinks, so a grab never depends on the moment it is taken.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    init_theme();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) apply_theme(*app);
    server_ = std::make_unique<ServerProcess>(QStringList{QStringLiteral("--test-routes")} + server_args_);
    if (!server_->start()) return false;
    token_ = server_->demo_token();
    if (token_.isEmpty()) return false;
    api_ = std::make_unique<ApiClient>(server_->base_url(), token_);
    settings_ = std::make_unique<AccountSettings>(dir_.filePath(QStringLiteral("settings.ini")));
    return true;
}

std::optional<SecuritySummary> PanelFixture::security(const QString& symbol)
{
    // "AAPL:US" splits into AAPL and US; plain "AAPL" leaves the exchange empty, which is passed
    // on as nullopt.
    const QString ticker = symbol.section(QLatin1Char(':'), 0, 0);
    const QString exchange = symbol.section(QLatin1Char(':'), 1);
    SymbolResolver resolver(*api_);
    RequesterId requester(QStringLiteral("fixture:"));
    std::optional<SecuritySummary> found;
    QEventLoop loop;
    bool done = false;
    resolver.resolve(
        requester, ticker, exchange.isEmpty() ? std::nullopt : std::optional<QString>(exchange),
        [&](const SecuritySummary& s) {
            found = s;
            done = true;
            loop.quit();
        },
        [&](const QString&) {
            done = true;
            loop.quit();
        });
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    // Skipped if a callback already ran inside resolve(): its quit() would have come before the
    // loop was running, and exec() would then sit until the 15 s timer.
    if (!done) loop.exec();
    // The callbacks hold references to these locals, so an answer that comes after the time-out
    // must not reach them.
    api_->unregister(requester.panel_id());
    return found;
}

void PanelFixture::show(QWidget& panel, QSize size)
{
    panel.resize(size);
    panel.show();
    (void)QTest::qWaitForWindowExposed(&panel);
}

bool PanelFixture::wait_painted(QWidget& panel, const std::function<bool()>& ready, int timeout_ms)
{
    if (!QTest::qWaitFor(ready, timeout_ms)) return false;
    // Counting starts only once ready holds, so earlier paints do not count. Each wait has its own
    // timeout_ms, so the two together may take twice that.
    PaintCounter counter(panel);
    panel.update();
    if (!QTest::qWaitFor([&] { return counter.paints > 0; }, timeout_ms)) return false;
    return run_deferred_work(SETTLE_PASSES);
}

bool PanelFixture::grab_to_artifact(QWidget& panel, const QString& name, const std::function<void()>& settle)
{
    // Layouts, hugs and the resizes they cause take a few passes to come to rest.
    const auto grab = [&](QWidget& widget, const QString& file) {
        if (!run_deferred_work(SETTLE_PASSES)) return false;
        if (settle) settle();
        return run_deferred_work() && widget.grab().save(test_artifact_path(file));
    };
    bool saved = grab(panel, name + QStringLiteral(".png"));
    // Taken before the dock's layout resizes the panel.
    const QSize size = panel.size();
    {
        QWidget dock;
        auto* layout = new QVBoxLayout(&dock);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&panel);
        dock.resize(HALF_WIDTH, size.height());
        dock.show();
        // saved stands last so that the half-width grab is tried even if the first one failed.
        saved = QTest::qWaitForWindowExposed(&dock) && grab(dock, name + QStringLiteral("_half.png")) && saved;
        // The layout made the dock the panel's parent, and the dock would delete it at the end of
        // this block, so the panel is taken out first.
        layout->removeWidget(&panel);
        panel.setParent(nullptr);
    }
    // Losing its parent hid the panel, so it is shown again, at its old size.
    show(panel, size);
    return run_deferred_work(SETTLE_PASSES) && saved;
}

bool PanelFixture::fault(const QString& path_prefix, const QString& kind, const QByteArray& method)
{
    // The fault switch's request body, in one place.
    QJsonObject body{{QStringLiteral("prefix"), path_prefix}, {QStringLiteral("kind"), kind}};
    if (!method.isEmpty()) body.insert(QStringLiteral("method"), QString::fromLatin1(method));
    const auto reply = server_->call("POST", QStringLiteral("/test/faults"),
                                     QJsonDocument(body).toJson(QJsonDocument::Compact));
    return reply.status == 201;
}

bool PanelFixture::clear_faults()
{
    const int status = server_->call("DELETE", QStringLiteral("/test/faults")).status;
    return status >= 200 && status < 300;
}

bool PanelFixture::error_coloured(QLabel* label)
{
    // Applies a pending style first, as the palette may not carry the label's colour before then.
    label->ensurePolished();
    return label->palette().color(label->foregroundRole()) == QColor(DOWN_RED);
}
