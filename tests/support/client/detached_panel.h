#pragma once
// What the tests of panels that load one answer per context share around PanelFixture: the
// fixture started with short request time-outs (a stalled answer fails within seconds), a
// panel whose own requests are cut off so that only the answers a test hands it reach it, and
// a one-off stall of an answer on the stand-in.
//
//   QVERIFY(start_with_short_timeouts(fx_));                       // in initTestCase
//   auto p = detached_panel<LqaPanel>(fx_, QStringLiteral("AAPL:US"));
//   p->on_answer(answer);                                          // only this reaches it
//   QVERIFY(stall_once(fx_, QStringLiteral("/v1/securities/"), 1500));
#include <QString>

#include <memory>

#include "support/client/panel_fixture.h"

// Starts the fixture, then sets the client's time-outs to 3 s to connect and 1 s to read.
bool start_with_short_timeouts(PanelFixture& fx);

// A P built on the fixture's client, its context set to the security of `symbol`, then
// detached: the answers of its own requests are dropped.
template <class P>
std::unique_ptr<P> detached_panel(PanelFixture& fx, const QString& symbol)
{
    auto p = std::make_unique<P>(fx.api());
    p->set_context(fx.security(symbol));
    p->detach();
    return p;
}

// Holds the next answer on a path starting with `path` back for `ms` milliseconds. False when
// the stand-in refused the switch.
bool stall_once(PanelFixture& fx, const QString& path, int ms);
