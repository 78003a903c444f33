// Enter to painted panel on the real path for the weather function: a started terminal
// against the stand-in, a command typed into the command bar, timed to the first paint inside
// the panel once its forecast has arrived and is drawn.
//
//   BM_WeatherCommand/WETR         WETR         the locations for the picker and the fallback place's forecast
//   BM_WeatherCommand/WETR_BERGEN  WETR BERGEN  the same for a configured place
//   BM_WeatherCommand/WETR_TROMSO  WETR TROMSØ  the same north of the Arctic Circle
//   BM_WeatherClimate/WETR_BERGEN_10Y  the climate view: the forecast, then the whole archive
//                                      (about 31,700 days) drawn, windowed to ten years
//   BM_WeatherBoard/WETR_ALL           the all-locations board from the archive list
//
// Counters: server_ms, the stand-in's own handling time of the weather requests the command
// made; client_ms = the wall time minus server_ms (target: under 30). The locations and the
// forecast are asked for side by side, so client_ms is a lower bound and client_max_ms (the
// wall time minus the slower of the two) the upper one.
#include "command_bench.h"

#include <QLabel>

#include "functions/weather/wetr_panel.h"
#include "support/client/find_named.h"
#include "widgets/board_model.h"

using functions::weather::WetrPanel;

namespace {

bool has_data(Panel* panel)
{
    auto* wetr = qobject_cast<WetrPanel*>(panel);
    return wetr && wetr->status_label()->text().contains(QStringLiteral("forecast days")) &&
           find_named<BoardModel>(*wetr, "hourly_model")->rowCount() > 0 &&
           find_named<BoardModel>(*wetr, "daily_model")->rowCount() > 0;
}

bool has_climate(Panel* panel)
{
    auto* wetr = qobject_cast<WetrPanel*>(panel);
    return wetr && wetr->status_label()->text().startsWith(QStringLiteral("archive ")) &&
           find_named<BoardModel>(*wetr, "decade_model")->rowCount() > 0;
}

bool has_board(Panel* panel)
{
    auto* wetr = qobject_cast<WetrPanel*>(panel);
    return wetr && wetr->status_label()->text().contains(QStringLiteral("locations with stored data")) &&
           find_named<BoardModel>(*wetr, "board_model")->rowCount() > 0;
}

ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/weather/")); },
        // The nowcast, the radar, its frames and the archive are asked for once the forecast
        // has named the place.
        [](const QString& path) {
            return path.startsWith(QLatin1String("/v1/weather/history")) || path.startsWith(QLatin1String("/v1/weather/nowcast")) ||
                   path.startsWith(QLatin1String("/v1/weather/radar"));
        });
}

void BM_WeatherCommand(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromUtf8(command), QStringLiteral("WETR"), has_data, server_time});
}

void BM_WeatherClimate(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromUtf8(command), QStringLiteral("WETR"), has_climate, server_time});
}

void BM_WeatherBoard(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromUtf8(command), QStringLiteral("WETR"), has_board, server_time});
}

BENCHMARK_CAPTURE(BM_WeatherClimate, WETR_BERGEN_10Y, "WETR BERGEN 10Y")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_WeatherBoard, WETR_ALL, "WETR ALL")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_WeatherCommand, WETR, "WETR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_WeatherCommand, WETR_BERGEN, "WETR BERGEN")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_WeatherCommand, WETR_TROMSO, "WETR TROMSØ")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
