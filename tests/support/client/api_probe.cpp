#include "support/client/api_probe.h"

#include <QEventLoop>
#include <QTimer>

#include "core/api_client.h"
#include "core/requester.h"

bool probe_answered(ApiClient& api, const QString& path, int timeout_ms)
{
    RequesterId probe(QStringLiteral("probe:"));
    QEventLoop loop;
    bool answered = false;
    auto done = [&answered, &loop] {
        answered = true;
        loop.quit();
    };
    api.get(probe, path, [done](const Json&) { done(); }, [done](const ApiError&) { done(); });
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    if (!answered) loop.exec();
    // A probe still out is dropped on arrival: its callbacks refer to this frame.
    api.unregister(probe.panel_id());
    return answered;
}
