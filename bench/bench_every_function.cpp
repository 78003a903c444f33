// One command of every function that has a panel, on the real path: the started terminal
// against the stand-in at 1500x900, the command typed into the command bar, timed from Enter to
// the first paint inside the new panel once none of its requests is still out and what they
// brought has been drawn (a panel that asks for nothing: its first paint). A function of securities opens on AAPL (an index
// function on GSPC:INDX), any other bare, as a user first types it.
//
//   BM_Function/DES     AAPL DES
//   BM_Function/WEI     WEI
//   ...                 one case per function of the table that has a panel
//
// Each case runs five times in a row, the first a first visit. Counters (command_bench.h):
// client_ms, the median of the wall time minus the stand-in's logged handling time of every
// read in the run, client_p90_ms, client_first_ms, server_ms; requests, the panel's requests
// in the last run. The reads of a panel that asks several things side by side overlap, so
// client_ms is a lower bound there (the panel's own benchmark gives the chain).
#include "command_bench.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <string>

#include "core/api_client.h"
#include "functions/function_table.h"
#include "shell/command/function_rows.h"
#include "shell/command/registry.h"
#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "support/terminal/started_terminal.h"

namespace {

constexpr int RUNS = 5;

QString command_for(const FunctionRow& row)
{
    if (!row.needs_symbol) return row.mnemonic;
    const bool indices_only = row.supported_types && *row.supported_types == type_sets::INDICES;
    return (indices_only ? QStringLiteral("GSPC:INDX ") : QStringLiteral("AAPL ")) + row.mnemonic;
}

// The requests each requester has out: sent and not yet come back, and whether the answers
// have been drawn. Some panels draw the answers that land in one turn of the event loop once,
// on the next turn: a paint already queued could otherwise end the timing before that draw.
// So after the last answer two turns pass (what was queued during the answer runs in the
// first); the timing ends at the next paint in the panel, or, when its drawing asked for none,
// at a one-pixel repaint on the turn after.
class RequestsOut : public QObject {
public:
    explicit RequestsOut(ApiClient& api, MainWindow& window) : window_(window)
    {
        connect(&api, &ApiClient::requested, this, [this](const QString& id, int) {
            ++out_[id];
            ++asked_[id];
            drawn_.remove(id);
        });
        connect(&api, &ApiClient::answered, this, [this](const QString& id, int, bool) {
            if (--out_[id] > 0) return;
            QTimer::singleShot(0, this, [this, id] {
                QTimer::singleShot(0, this, [this, id] {
                    if (out_.value(id) > 0) return;
                    drawn_.insert(id);
                    // A paint the draw asked for comes before this; if none was asked for (what
                    // was drawn is on screen already), one pixel's repaint ends the timing.
                    QTimer::singleShot(0, this, [this, id] {
                        if (Panel* p = window_.dock_shell()->focused_panel(); p && p->panel_id() == id)
                            p->repaint(QRect(0, 0, 1, 1));
                    });
                });
            });
        });
    }
    // Nothing out, and every answer drawn.
    bool settled(const QString& id) const { return out_.value(id) <= 0 && (asked_.value(id) == 0 || drawn_.contains(id)); }
    int asked(const QString& id) const { return asked_.value(id); }

private:
    MainWindow& window_;
    QHash<QString, int> out_, asked_;
    QSet<QString> drawn_;
};

void BM_Function(benchmark::State& state, QString command, QString mnemonic)
{
    CommandBench& f = command_bench();
    if (!f.ok) {
        state.SkipWithError("stand-in or window did not start");
        return;
    }
    RequestsOut requests(f.terminal->window().api(), f.terminal->window());
    Panel* last = nullptr;
    const CommandCase c{
        command, mnemonic,
        [&](Panel* p) {
            last = p;
            return requests.settled(p->panel_id());
        },
        [](const std::vector<LoggedRead>& reads) {
            ServerTime t;
            for (const LoggedRead& r : reads) t.sum += r.ms;
            t.chain = t.sum;
            return t;
        }};
    run_command(state, c);
    if (last) state.counters["requests"] = requests.asked(last->panel_id());
}

}  // namespace

int main(int argc, char** argv)
{
    for (const FunctionRow& row : function_rows()) {
        if (!factory_for(row)) continue;
        const std::string name = "BM_Function/" + row.mnemonic.toStdString();
        benchmark::RegisterBenchmark(name.c_str(), BM_Function, command_for(row), row.mnemonic)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(RUNS);
    }
    return command_bench_main(argc, argv);
}
