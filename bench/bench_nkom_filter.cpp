// NKOM's search on the real panel: the municipality browser opened from the command bar of a
// started terminal against the stand-in (357 municipalities), then one letter typed into its
// empty search field, timed from the keystroke to the repainted panel (the board refiltered and
// redrawn, the ribbon recounted). Between runs the field is cleared, untimed.
//
// The timing ends as it does for a user: the keystroke's posted events (the window's update
// request paints what changed), then one turn of the event loop for any deferred work (a zero
// timer) and what it paints. The ribbon's count or the board must have painted, else the run
// fails (rows hidden below the board's view leave the board as it was).
//
//   BM_NkomFilter/a, /e, /s, /k   one letter each (target: under 16 ms)
//   BM_NkomFilterSorted/a         the same under the "kommune" sort
//   BM_NkomFilterWholePanel/a     the keystroke's posted events, then the whole panel repainted
//                                 at once, every widget of it (how this was timed first)
#include "command_bench.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include "functions/macro/nkom_panel.h"
#include "support/client/find_named.h"
#include "support/terminal/started_terminal.h"
#include "widgets/multi_line_chart.h"
#include "widgets/stat_ribbon.h"

using functions::macro::NkomPanel;

namespace {

NkomPanel* open_nkom()
{
    static NkomPanel* panel = nullptr;
    if (panel) return panel;
    CommandBench& bench = command_bench();
    if (!bench.ok) return nullptr;
    bench.terminal->type_command(QStringLiteral("NKOM"));
    Panel* p = bench.terminal->wait_for_panel(
        QStringLiteral("NKOM"),
        [](Panel* q) {
            auto* n = qobject_cast<NkomPanel*>(q);
            return n && n->settled() && find_named<MultiLineChart>(n, "chart")->series_count() == 1;
        },
        60000);
    panel = qobject_cast<NkomPanel*>(p);
    return panel;
}

// Counts the paint events a widget gets.
class PaintCount : public QObject {
public:
    int paints = 0;
    int board_paints = 0;
    QObject* board = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (watched == board) ++board_paints;
        }
        return false;
    }
};

void run_filter(benchmark::State& state, const char* letter, const char* sort, bool whole_panel = false)
{
    NkomPanel* panel = open_nkom();
    if (!panel) {
        state.SkipWithError("NKOM did not load");
        return;
    }
    auto* search = find_named<QLineEdit>(panel, "search");
    auto* sorts = find_named<QComboBox>(panel, "sort");
    sorts->setCurrentIndex(sorts->findText(QString::fromUtf8(sort)));
    search->setFocus();
    QWidget* board = find_named<QAbstractScrollArea>(panel, "board_view")->viewport();
    QWidget* shown = panel->findChild<StatRibbon*>()->cell(0)->value_label();
    PaintCount count;
    count.board = board;
    int board_paints = 0;
    board->installEventFilter(&count);
    shown->installEventFilter(&count);
    for (auto _ : state) {
        search->clear();
        QCoreApplication::processEvents();
        panel->repaint();
        QCoreApplication::processEvents();
        count.paints = 0;
        count.board_paints = 0;
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(search, letter[0]);
        QCoreApplication::sendPostedEvents();
        if (whole_panel) {
            panel->repaint();
        } else {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        board_paints += count.board_paints;
        if (count.paints == 0) {
            state.SkipWithError("the panel was not repainted");
            break;
        }
    }
    // Board repaints per keystroke: one when the board is redrawn in place.
    state.counters["board_paints"] = benchmark::Counter(board_paints, benchmark::Counter::kAvgIterations);
    board->removeEventFilter(&count);
    shown->removeEventFilter(&count);
    search->clear();
    sorts->setCurrentIndex(0);
}

void BM_NkomFilter(benchmark::State& state, const char* letter) { run_filter(state, letter, "m² price"); }
void BM_NkomFilterSorted(benchmark::State& state, const char* letter) { run_filter(state, letter, "kommune"); }
void BM_NkomFilterWholePanel(benchmark::State& state, const char* letter) { run_filter(state, letter, "m² price", true); }

BENCHMARK_CAPTURE(BM_NkomFilter, a, "a")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_NkomFilter, e, "e")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_NkomFilter, s, "s")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_NkomFilter, k, "k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_NkomFilterSorted, a, "a")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_NkomFilterWholePanel, a, "a")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
