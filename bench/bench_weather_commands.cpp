// Enter to painted panel on the real path for the weather function: a started terminal
// against the stand-in, a command typed into the command bar, timed to the first paint inside
// the panel once its forecast has arrived and is drawn.
//
//   BM_WeatherCommand/WETR         WETR         the locations for the picker and the fallback place's forecast
//   BM_WeatherCommand/WETR_BERGEN  WETR BERGEN  the same for a configured place
//   BM_WeatherCommand/WETR_TROMSO  WETR TROMSØ  the same north of the Arctic Circle
//   BM_WeatherRadar/WETR_OSLO          the forecast view until its radar loop plays all its frames
//   BM_WeatherClimate/WETR_BERGEN_10Y  the climate view: the forecast, then the whole archive
//                                      (about 31,700 days) drawn, windowed to ten years
//   BM_WeatherClimateWindow            the climate view's window switched between MAX and 10Y
//                                      and painted: the GUI thread's share of the climate
//                                      view (the archive is read and derived on a worker; the
//                                      GUI thread draws the model it is handed, as here)
//   BM_WeatherBoard/WETR_ALL           the all-locations board from the archive list
//
// Counters: server_ms, the stand-in's own handling time of the weather requests the command
// waits on; client_ms = the wall time minus server_ms (target: under 30). The locations and the
// forecast are asked for side by side, so client_ms is a lower bound and client_max_ms (the
// wall time minus the slower of the two) the upper one.
//
// The forecast cases count the locations and the forecast alone: the nowcast, the radar list,
// its frames and the archive are asked for once the forecast is drawn, and so are neither
// waited on nor, when they land after the paint, part of the run they came from (summed into
// the next run they made its client time negative). The radar case waits for the loop: the
// forecast, then the radar list, then the frames one after another, a chain whose times add
// up; the nowcast and the archive go alongside the frames and are left out.
#include "command_bench.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>

#include "functions/weather/weather_text.h"
#include "functions/weather/wetr_panel.h"
#include "support/client/find_named.h"
#include "support/terminal/started_terminal.h"
#include "widgets/board_model.h"
#include "widgets/image_loop.h"

using functions::weather::WetrPanel;

namespace {

bool has_data(Panel* panel)
{
    auto* wetr = qobject_cast<WetrPanel*>(panel);
    return wetr && wetr->status_label()->text().contains(QStringLiteral("forecast days")) &&
           find_named<BoardModel>(*wetr, "hourly_model")->rowCount() > 0 &&
           find_named<BoardModel>(*wetr, "daily_model")->rowCount() > 0;
}

bool has_radar(Panel* panel)
{
    if (!has_data(panel)) return false;
    const auto* loop = panel->findChild<ImageLoop*>(QStringLiteral("radar_loop"));
    return loop && loop->frame_count() == functions::weather::RADAR_FRAMES && loop->is_playing();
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

bool is_path(const QString& path, QLatin1String base)
{
    return path == base || path.startsWith(base + QLatin1Char('?'));
}

// The locations and the forecast, side by side.
ServerTime forecast_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads,
        [](const QString& path) {
            return is_path(path, QLatin1String("/v1/weather/locations")) || is_path(path, QLatin1String("/v1/weather/forecast"));
        },
        [](const QString&) { return false; });
}

// The forecast, the radar list and every frame, one after another.
ServerTime radar_time(const std::vector<LoggedRead>& reads)
{
    ServerTime t;
    double forecast = 0, locations = 0;
    for (const LoggedRead& r : reads) {
        if (is_path(r.path, QLatin1String("/v1/weather/forecast"))) forecast = std::max(forecast, r.ms);
        else if (is_path(r.path, QLatin1String("/v1/weather/locations"))) locations = std::max(locations, r.ms);
        else if (is_path(r.path, QLatin1String("/v1/weather/radar")) || r.path.startsWith(QLatin1String("/v1/weather/radar/frame")))
            t.sum += r.ms;
    }
    t.sum += forecast;
    t.chain = t.sum - forecast + std::max(forecast, locations);
    return t;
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
    run_command(state, {QString::fromUtf8(command), QStringLiteral("WETR"), has_data, forecast_time});
}

void BM_WeatherRadar(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromUtf8(command), QStringLiteral("WETR"), has_radar, radar_time});
}

void BM_WeatherClimate(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromUtf8(command), QStringLiteral("WETR"), has_climate, server_time});
}

void BM_WeatherClimateWindow(benchmark::State& state)
{
    CommandBench& bench = command_bench();
    if (!bench.ok) {
        state.SkipWithError("no terminal");
        return;
    }
    bench.terminal->type_command(QStringLiteral("WETR BERGEN 10Y"));
    Panel* panel = bench.terminal->wait_for_panel(QStringLiteral("WETR"), has_climate, 60000);
    auto* range = panel ? panel->findChild<QComboBox*>(QStringLiteral("range")) : nullptr;
    if (!range) {
        state.SkipWithError("no climate view");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        emit range->textActivated(turn++ % 2 ? QStringLiteral("10Y") : QStringLiteral("MAX"));
        panel->repaint();
    }
}

void BM_WeatherBoard(benchmark::State& state, const char* command)
{
    run_command(state, {QString::fromUtf8(command), QStringLiteral("WETR"), has_board, server_time});
}

BENCHMARK_CAPTURE(BM_WeatherClimate, WETR_BERGEN_10Y, "WETR BERGEN 10Y")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WeatherClimateWindow)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_WeatherBoard, WETR_ALL, "WETR ALL")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_WeatherCommand, WETR, "WETR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_WeatherCommand, WETR_BERGEN, "WETR BERGEN")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_WeatherCommand, WETR_TROMSO, "WETR TROMSØ")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_WeatherRadar, WETR_OSLO, "WETR OSLO")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
