#pragma once
// How many of a panel's requests have come back for the load it shows, as the request client
// tells: ApiClient::answered reports every request that came back (an answer of the server
// or a failure of the network) just before its callbacks run, so once the count is reached
// the panel has handled each of them. Made before the load, over the client the panel uses:
//
//   LoadAnswers answers(api);
//   panel.set_context(security);
//   QTRY_COMPARE(answers.of(panel), 3);   // the three prefills are in, answered or failed
#include <QSignalSpy>
#include <QString>

#include "core/api_client.h"
#include "shell/panels/panel.h"

class LoadAnswers {
public:
    explicit LoadAnswers(ApiClient& api) : spy_(&api, &ApiClient::answered) {}

    // The requests of `panel` at its current generation that have come back so far.
    int of(const Panel& panel) const
    {
        int n = 0;
        for (const QList<QVariant>& args : spy_)
            if (args.at(0).toString() == panel.panel_id() && args.at(1).toInt() == panel.generation()) ++n;
        return n;
    }

private:
    QSignalSpy spy_;
};
