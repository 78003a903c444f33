// NKOM's search on the real panel: the municipality browser opened from the command bar of a
// started terminal against the stand-in (357 municipalities), then one letter typed into its
// empty search field, timed from the keystroke to the repainted panel (the board refiltered,
// resorted and redrawn, the ribbon recounted). Between runs the field is cleared, untimed.
//
//   BM_NkomFilter/a, /e, /s, /k   one letter each (target: under 16 ms)
//   BM_NkomFilterSorted/a         the same under the "kommune" sort (names folded per row)
#include "command_bench.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include "functions/macro/nkom_panel.h"
#include "support/client/find_named.h"
#include "support/terminal/started_terminal.h"
#include "widgets/multi_line_chart.h"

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

void run_filter(benchmark::State& state, const char* letter, const char* sort)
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
    for (auto _ : state) {
        search->clear();
        QCoreApplication::processEvents();
        panel->repaint();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(search, letter[0]);
        QCoreApplication::sendPostedEvents();
        panel->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    search->clear();
    sorts->setCurrentIndex(0);
}

void BM_NkomFilter(benchmark::State& state, const char* letter) { run_filter(state, letter, "m² price"); }
void BM_NkomFilterSorted(benchmark::State& state, const char* letter) { run_filter(state, letter, "kommune"); }

BENCHMARK_CAPTURE(BM_NkomFilter, a, "a")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_NkomFilter, e, "e")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_NkomFilter, s, "s")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_NkomFilter, k, "k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_NkomFilterSorted, a, "a")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
