// Enter to painted panel on the real path for the research tools: a started terminal against
// the stand-in, "CIX", "EQBT", "ALRT", "NOTE" or "AAPL NOTE" typed into the command bar, timed to the first paint
// inside the panel once its data is there (CIX: the list and the selected composite's line;
// EQBT: the empty form, which loads nothing until a run; ALRT: the rules with their readings
// and the editor's two lists, read side by side).
//
// Counters: server_ms, the stand-in's own handling time of the requests the command made (the
// sum of its logged times); client_ms = the wall time minus server_ms (target: under 30).
// CIX reads the list and then the series, one after the other, so both count in the chain.
#include "command_bench.h"

#include <QRegularExpression>

#include "functions/tools/alrt_panel.h"
#include "functions/tools/cix_panel.h"
#include "functions/tools/eqbt_panel.h"
#include "functions/tools/note_panel.h"
#include "support/client/panel_text.h"
#include "widgets/blocks.h"
#include "widgets/multi_line_chart.h"

using namespace functions::tools;

namespace {

bool has_data(Panel* panel)
{
    if (auto* cix = qobject_cast<CixPanel*>(panel))
        return cix->findChild<MultiLineChart*>(QStringLiteral("chart"))->series_count() == 1;  // drawn once it has points
    if (auto* alrt = qobject_cast<AlrtPanel*>(panel)) return alrt->status_label()->text().contains(QStringLiteral(" rules · ")) &&  // every part in
               alrt->findChild<AlertsModel*>(QStringLiteral("model"))->rowCount() > 0;
    // NOTE: the list and the counts both in, the status line written from them.
    if (auto* note = qobject_cast<NotePanel*>(panel))
        return kv_value(*note->findChild<SectionBox*>(QStringLiteral("archive_box")), QStringLiteral("Notes")) != QStringLiteral("—") &&
               note->findChild<BoardModel*>(QStringLiteral("board"))->rowCount() > 0 &&
               !note->status_label()->text().startsWith(QStringLiteral("loading"));
    // EQBT loads nothing until a run: its form is its data.
    return qobject_cast<EqbtPanel*>(panel) != nullptr;
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    static const QRegularExpression counted(QStringLiteral("^/v1/(cix|alerts|screener/fields|macro/series$)"));
    return two_step_time(
        reads, [](const QString& path) { return counted.match(path).hasMatch(); },
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/cix/")); });
}

void BM_ToolsCommand(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromLatin1(command), QString::fromLatin1(command), has_data, server_time});
}

BENCHMARK_CAPTURE(BM_ToolsCommand, CIX, "CIX")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ToolsCommand, EQBT, "EQBT")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ToolsCommand, ALRT, "ALRT")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// NOTE's list and counts go out together: the chain is the slower of the two.
ServerTime note_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/notes")); },
        [](const QString&) { return false; });
}

void BM_NoteCommand(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromLatin1(command), QStringLiteral("NOTE"), has_data, note_time});
}

BENCHMARK_CAPTURE(BM_NoteCommand, NOTE, "NOTE")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_NoteCommand, AAPL_NOTE, "AAPL NOTE")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
