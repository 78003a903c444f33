// Enter to painted panel on the real path for the news functions: a started terminal against
// the stand-in, a command typed into the command bar, timed to the first paint inside the
// panel once its board shows the answer.
//
//   BM_NewsCommand/N          N                the newest 100 stories (the held set loads beside)
//   BM_NewsCommand/CN         EQNR:OL CN       the stock's stories after its symbol search
//   BM_NewsCommand/TOP        TOP 1W           the week's attention ranking
//   BM_NewsCommand/NSE        NSE EQUINOR      the first page of the archive search
//   BM_NewsCommand/NT         AAPL NT          a year of the name's daily coverage beside its closes
//   BM_NewsCommand/NI         NI               the quarter's topic ranking, then the first topic's
//                                              daily volume and headlines
//   BM_NewsCommand/CACS       CACS             the dividends and splits of three weeks
//   BM_NewsCommand/CDR        CDR              every exchange's hours and a year of holidays
//   BM_NewsCommand/ECDR       ECDR             four weeks of the IPO feed
//
// Counters: server_ms, the stand-in's own handling time of the reads the panel waits on;
// client_ms = the wall time minus server_ms (target: under 30).
#include "command_bench.h"

#include <QLabel>

#include "functions/news/cdr_panel.h"
#include "functions/news/ecdr_panel.h"
#include "functions/news/event_calendar_panel.h"
#include "functions/news/news_panel.h"
#include "functions/news/ni_panel.h"
#include "functions/news/nse_panel.h"
#include "functions/news/nt_panel.h"
#include "functions/news/top_panel.h"
#include "widgets/board_model.h"
#include "widgets/dual_axis_chart.h"

using namespace functions::news;

namespace {

bool has_data(Panel* panel)
{
    if (auto* n = qobject_cast<NewsPanel*>(panel))
        return n->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 1 && n->status_label()->text().endsWith(QLatin1String("articles"));
    if (auto* top = qobject_cast<TopNewsPanel*>(panel)) return top->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0;
    if (auto* nse = qobject_cast<NsePanel*>(panel)) return nse->status_label()->text() != QStringLiteral("searching…") && nse->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0;
    if (auto* nt = qobject_cast<NtPanel*>(panel))
        return nt->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0 &&
               nt->status_label()->text().endsWith(QLatin1String(" closes")) &&  // the price part is in
               nt->findChild<DualAxisChart*>(QStringLiteral("chart"))->left_bar_count() > 0;
    if (auto* ni = qobject_cast<NiPanel*>(panel))
        return ni->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0 && ni->findChild<BoardModel*>(QStringLiteral("headline_model"))->rowCount() > 0 && ni->findChild<DualAxisChart*>(QStringLiteral("chart"))->left_bar_count() > 0;
    if (auto* cdr = qobject_cast<CdrPanel*>(panel)) return !cdr->status_label()->text().contains(QStringLiteral("loading…")) && cdr->findChild<BoardModel*>(QStringLiteral("hours_model"))->rowCount() > 0;
    if (auto* ecdr = qobject_cast<EcdrPanel*>(panel)) return !ecdr->status_label()->text().contains(QStringLiteral("loading…")) && ecdr->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0;
    if (auto* calendar = qobject_cast<EventCalendarPanel*>(panel))
        return !calendar->status_label()->text().contains(QStringLiteral("loading…")) && calendar->findChild<BoardModel*>(QStringLiteral("board_model"))->rowCount() > 0;
    return false;
}

// The calendars' one read.
ServerTime calendar_time(const std::vector<LoggedRead>& reads)
{
    const auto calendar = [](const QString& path) {
        return path.startsWith(QLatin1String("/v1/events/")) || path == QLatin1String("/v1/markets/calendar");
    };
    return two_step_time(reads, calendar, [](const QString&) { return false; });
}

// The news reads, after the symbol search when there is one.
ServerTime server_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads,
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/news")) || path.startsWith(QLatin1String("/v1/securities")); },
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/news")); });
}

// NT: the symbol search, then the trend and the closes side by side.
ServerTime trend_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/news")) || path.startsWith(QLatin1String("/v1/securities")); },
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/news/trend")) || path.endsWith(QLatin1String("/eod")); });
}

// NI: the ranking, then the first topic's volume and headlines side by side.
ServerTime topic_time(const std::vector<LoggedRead>& reads)
{
    return two_step_time(
        reads, [](const QString& path) { return path.startsWith(QLatin1String("/v1/news")); },
        [](const QString& path) { return path.startsWith(QLatin1String("/v1/news")) && path != QLatin1String("/v1/news/tags"); });
}

void BM_NewsCommand(benchmark::State& state, const char* command, const char* mnemonic)
{
    const QString m = QString::fromLatin1(mnemonic);
    const bool calendar = m == QLatin1String("CACS") || m == QLatin1String("CDR") || m == QLatin1String("ECDR");
    const auto timing = m == QLatin1String("NT")   ? trend_time
                        : m == QLatin1String("NI") ? topic_time
                        : calendar                 ? calendar_time
                                                   : server_time;
    run_command(state, {QString::fromLatin1(command), m, has_data, timing});
}

BENCHMARK_CAPTURE(BM_NewsCommand, N, "N", "N")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_NewsCommand, CN, "EQNR:OL CN", "CN")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_NewsCommand, TOP, "TOP 1W", "TOP")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_NewsCommand, NSE, "NSE EQUINOR", "NSE")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_NewsCommand, NT, "AAPL NT", "NT")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_NewsCommand, NI, "NI", "NI")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_NewsCommand, CACS, "CACS", "CACS")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_NewsCommand, CDR, "CDR", "CDR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_NewsCommand, ECDR, "ECDR", "ECDR")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
