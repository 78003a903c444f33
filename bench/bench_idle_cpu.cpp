// What a shown panel costs once it has painted and nothing changes: a started terminal against
// the stand-in at 1500x900, a command typed into the command bar, the panel's first paint,
// three seconds for its reads to land and draw, then the terminal's own CPU time (this
// process; the stand-in runs in its own) over ten seconds of the event loop.
//
//   BM_IdleCpu/WEI          WEI
//   BM_IdleCpu/MEMB         GSPC:INDX MEMB
//   BM_IdleCpu/PORT         PORT
//   BM_IdleCpu/HP           AAPL HP
//   ...                     one case per function of the charts, company and estimates, markets,
//                           watchlist and portfolio, news and calendar, rates and credit, and
//                           currency panels; BDES on the first bond the stand-in lists
//
// Counters: cpu_pct, the CPU time over the ten seconds as a share of one core (target: under
// 2); paints_per_s, the paint events inside the panel in that window.
#include "command_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <ctime>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/main_window.h"
#include "shell/panels/dock_shell.h"
#include "shell/panels/panel.h"
#include "support/server_process.h"
#include "support/terminal/started_terminal.h"
#include "shell/navigation/command_bar.h"

namespace {

// Starts at the panel's first paint, so reads that land within it, and the drawing they cause,
// stay out of the measured window.
constexpr int SETTLE_MS = 3000;
// Also the divisor of both counters, so they stay a share and a rate per second when this is
// changed.
constexpr int WINDOW_MS = 10000;

// Counts the paint events of the focused panel's widgets, and notes its first.
class PaintCount : public QObject {
public:
    // The window is held by reference and must outlive the counter; the mnemonic names the one
    // function whose paints count.
    PaintCount(MainWindow& window, QString mnemonic) : window_(window), mnemonic_(std::move(mnemonic)) {}
    int paints = 0;

protected:
    // Installed on the application object, this sees events before the widgets they are meant for.
    // It returns false on every path, because true would swallow the event and the widget would
    // not paint.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        // The focused panel is looked up again at each paint, since the command opens its panel
        // after the filter is installed. The mnemonic check keeps paints of a panel of another
        // function, still focused from an earlier case, from passing as the first paint.
        Panel* p = window_.dock_shell()->focused_panel();
        if (!p || p->MNEMONIC() != mnemonic_) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // isAncestorOf is false for the panel itself, so its own paints need the separate
        // comparison. One update that repaints the panel and three children adds four.
        if (w && (w == p || p->isAncestorOf(w))) ++paints;
        return false;
    }

private:
    MainWindow& window_;
    QString mnemonic_;
};

// A nested event loop sleeps while nothing is pending, so the wait itself uses almost no CPU.
// Polling with processEvents in a loop would keep the core busy and drown the idle cost being
// measured.
void run_event_loop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each iteration types the command, waits for the first paint, lets the panel settle, then reads
// the process CPU clock on both sides of the window. Totals are averaged over the iterations that
// got that far.
void BM_IdleCpu(benchmark::State& state, const char* command, const char* mnemonic)
{
    CommandBench& f = command_bench();
    if (!f.ok) {
        state.SkipWithError("stand-in or window did not start");
        return;
    }
    MainWindow& window = f.terminal->window();
    CommandBar* bar = window.command_bar();
    PaintCount count(window, QString::fromLatin1(mnemonic));
    qApp->installEventFilter(&count);
    double cpu_total = 0;
    double paints_total = 0;
    int runs = 0;
    for (auto _ : state) {
        // processEvents alone does not carry out deleteLater requests made outside a running event
        // loop, so they are sent explicitly. Otherwise objects left from an earlier case could
        // live on into this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        bar->setFocus();
        bar->setText(QString::fromLatin1(command));
        // Zeroed after the text is set and before Enter, so paints caused by preparing the command
        // bar are not taken for the panel's first.
        count.paints = 0;
        QTest::keyClick(bar, Qt::Key_Return);
        QElapsedTimer clock;
        clock.start();
        while (count.paints == 0 && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Zero here means the 20 seconds ran out without a matching paint. A mnemonic that differs
        // from the one the panel reports ends here too, even if the panel is on screen.
        if (count.paints == 0) {
            state.SkipWithError("panel never painted");
            break;
        }
        run_event_loop(SETTLE_MS);
        // Drops the first paint and those of the settling time, leaving only paints inside the
        // window for paints_per_s.
        count.paints = 0;
        // The process clock adds up the CPU time of all threads, so work on background threads
        // counts and the share can pass 100%. Dividing by 1000 turns milliseconds into seconds.
        const double before = cpu_clock_ms(CLOCK_PROCESS_CPUTIME_ID) / 1000.0;
        run_event_loop(WINDOW_MS);
        const double used = cpu_clock_ms(CLOCK_PROCESS_CPUTIME_ID) / 1000.0 - before;
        // The manual time is CPU seconds, not wall time, so the benchmark's time column shows the
        // CPU used in the window: 0.15 s appears as 150 ms.
        state.SetIterationTime(used);
        cpu_total += used;
        paints_total += count.paints;
        ++runs;
    }
    // Reached after the break as well, so a failed case does not leave its filter counting during
    // the next one.
    qApp->removeEventFilter(&count);
    // With no completed run there is nothing to average, and the divisions below would be by zero.
    if (runs > 0) {
        // With a 10-second window, 0.15 CPU seconds per run gives 1.5, and 20 paints give 2 per
        // second.
        state.counters["cpu_pct"] = 100.0 * cpu_total / runs / (WINDOW_MS / 1000.0);
        state.counters["paints_per_s"] = paints_total / runs / (WINDOW_MS / 1000.0);
    }
}

// The name labels the case in the output, the command is typed as it stands, and the mnemonic must
// equal what the opened panel reports. One iteration is enough, as each takes at least 13 seconds
// of settling and measuring.
#define IDLE_CASE(name, command, mnemonic)                                                                   \
    BENCHMARK_CAPTURE(BM_IdleCpu, name, command, mnemonic)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)

IDLE_CASE(WEI, "WEI", "WEI");
// Where one function has several cases, the names differ but the mnemonic stays the function's
// own.
IDLE_CASE(OPS_USR, "OPS USR", "OPS");
IDLE_CASE(OPS_SS, "OPS SS", "OPS");
IDLE_CASE(OPS_GRP, "OPS GRP", "OPS");
IDLE_CASE(OPS_SUB, "OPS SUB", "OPS");
IDLE_CASE(ADMIN, "ADMIN", "ADMIN");
IDLE_CASE(PRIV, "PRIV", "PRIV");
IDLE_CASE(MY, "MY", "MY");
IDLE_CASE(SUB, "SUB", "SUB");
IDLE_CASE(COST, "COST", "COST");
IDLE_CASE(MEMB, "GSPC:INDX MEMB", "MEMB");
IDLE_CASE(PORT, "PORT", "PORT");
IDLE_CASE(HP, "AAPL HP", "HP");
IDLE_CASE(GP, "AAPL GP", "GP");
IDLE_CASE(COMP, "AAPL COMP MSFT GSPC:INDX", "COMP");
IDLE_CASE(HVG, "AAPL HVG", "HVG");
IDLE_CASE(CORR, "MOWI:OL CORR SALM:OL DNB:OL", "CORR");
IDLE_CASE(OVML, "AAPL OVML", "OVML");
IDLE_CASE(VOLX, "VOLX", "VOLX");
IDLE_CASE(DES, "EQNR:OL DES", "DES");
IDLE_CASE(FA, "AAPL FA", "FA");
IDLE_CASE(RV, "AAPL RV", "RV");
IDLE_CASE(EE, "AAPL EE", "EE");
IDLE_CASE(EEG, "AAPL EEG", "EEG");
IDLE_CASE(ERN, "AAPL ERN", "ERN");
IDLE_CASE(CF, "AAPL CF", "CF");
IDLE_CASE(LQA, "AAPL LQA", "LQA");
IDLE_CASE(SHRC, "AAPL SHRC", "SHRC");
IDLE_CASE(XLPD, "EQNR:OL XLPD", "XLPD");
IDLE_CASE(NCO, "NCO EQUINOR", "NCO");
IDLE_CASE(INSF, "AAPL INSF", "INSF");
IDLE_CASE(PHDC, "AAPL PHDC", "PHDC");
IDLE_CASE(INVP, "INVP BERKSHIRE HATHAWAY", "INVP");
IDLE_CASE(NOWN, "NOWN EQUINOR", "NOWN");
IDLE_CASE(MGMT, "AAPL MGMT", "MGMT");
IDLE_CASE(HDS, "AAPL HDS", "HDS");
IDLE_CASE(INSD, "AAPL INSD", "INSD");
IDLE_CASE(OWN, "AAPL OWN", "OWN");
IDLE_CASE(SI, "AAPL SI", "SI");
IDLE_CASE(DVD, "AAPL DVD", "DVD");
IDLE_CASE(WACC, "AAPL WACC", "WACC");
IDLE_CASE(DDM, "AAPL DDM", "DDM");
IDLE_CASE(SURP, "SURP", "SURP");
IDLE_CASE(MOV, "OSEBX:INDX MOV", "MOV");
IDLE_CASE(MRR, "GSPC:INDX MRR", "MRR");
IDLE_CASE(MOST, "MOST OL", "MOST");
IDLE_CASE(SECT, "SECT OL", "SECT");
IDLE_CASE(IMAP, "GSPC:INDX IMAP", "IMAP");
IDLE_CASE(WT, "WT", "WT");
IDLE_CASE(SCR, "SCR", "SCR");
IDLE_CASE(BRDT, "BRDT OL", "BRDT");
IDLE_CASE(CBQ, "CBQ", "CBQ");
IDLE_CASE(W, "W", "W");
IDLE_CASE(YC, "YC US", "YC");
IDLE_CASE(CRVS, "CRVS US", "CRVS");
IDLE_CASE(TAYL, "TAYL", "TAYL");
IDLE_CASE(ECWB, "ECWB US.CPI US.CPI.CORE", "ECWB");
IDLE_CASE(NRGY, "NRGY", "NRGY");
IDLE_CASE(REER, "REER", "REER");
IDLE_CASE(COT, "COT", "COT");
IDLE_CASE(GLCO, "GLCO", "GLCO");
IDLE_CASE(CRR, "CRR", "CRR");
IDLE_CASE(FX, "FX EURNOK", "FX");
IDLE_CASE(FRD, "FRD EURNOK", "FRD");
IDLE_CASE(GX24, "GX24 USDNOK", "GX24");
IDLE_CASE(FXC, "FXC", "FXC");
IDLE_CASE(FXCA, "FXCA", "FXCA");
IDLE_CASE(WCRS, "WCRS EUR", "WCRS");
IDLE_CASE(ECST, "ECST US", "ECST");
IDLE_CASE(ECFC, "ECFC US", "ECFC");
IDLE_CASE(ECSU, "ECSU", "ECSU");
IDLE_CASE(WEM, "WEM", "WEM");
IDLE_CASE(NHP, "NHP", "NHP");
IDLE_CASE(NMAT, "NMAT", "NMAT");
IDLE_CASE(NANL, "NANL", "NANL");
IDLE_CASE(NBYG, "NBYG", "NBYG");
IDLE_CASE(NKRD, "NKRD", "NKRD");
IDLE_CASE(NSQM, "NSQM", "NSQM");
IDLE_CASE(NKOM, "NKOM", "NKOM");
IDLE_CASE(PFAC, "PFAC", "PFAC");
IDLE_CASE(PDVD, "PDVD", "PDVD");
IDLE_CASE(WLA, "WLA", "WLA");
IDLE_CASE(GIP, "AAPL GIP", "GIP");
IDLE_CASE(CNDL, "AAPL CNDL", "CNDL");
IDLE_CASE(VWAP, "AAPL VWAP", "VWAP");
IDLE_CASE(TRA, "AAPL TRA MSFT", "TRA");
IDLE_CASE(HS, "EQNR:OL HS AKRBP:OL", "HS");
IDLE_CASE(SEAG, "EQNR:OL SEAG 10", "SEAG");
IDLE_CASE(GF, "AAPL GF PE", "GF");
IDLE_CASE(BETA, "DNB:OL BETA", "BETA");
IDLE_CASE(REC, "REC", "REC");
IDLE_CASE(LABR, "LABR", "LABR");
IDLE_CASE(LIQ, "LIQ", "LIQ");
IDLE_CASE(ILBE, "ILBE", "ILBE");
IDLE_CASE(FCON, "FCON", "FCON");
IDLE_CASE(IFMO, "IFMO", "IFMO");
IDLE_CASE(LEAD, "LEAD", "LEAD");
IDLE_CASE(RRG, "GSPC:INDX RRG AAPL MSFT", "RRG");
IDLE_CASE(CAST, "AAPL CAST", "CAST");
IDLE_CASE(QSCR, "AAPL QSCR", "QSCR");
IDLE_CASE(BDVD, "AAPL BDVD", "BDVD");
IDLE_CASE(EQRV, "AAPL EQRV", "EQRV");
IDLE_CASE(ANR, "AAPL ANR", "ANR");
IDLE_CASE(WPE, "GSPC:INDX WPE", "WPE");
IDLE_CASE(GRR, "GSPC:INDX GRR", "GRR");
IDLE_CASE(NOTE, "AAPL NOTE", "NOTE");
IDLE_CASE(WKSP, "WKSP", "WKSP");
IDLE_CASE(PRTU, "PRTU", "PRTU");
IDLE_CASE(EQBT, "EQBT", "EQBT");
IDLE_CASE(PRSK, "PRSK", "PRSK");
IDLE_CASE(CIX, "CIX", "CIX");
IDLE_CASE(ALRT, "ALRT", "ALRT");
IDLE_CASE(N, "N", "N");
IDLE_CASE(CN, "AAPL CN", "CN");
IDLE_CASE(NSE, "NSE OPEC", "NSE");
IDLE_CASE(TOP, "TOP", "TOP");
IDLE_CASE(NT, "AAPL NT", "NT");
IDLE_CASE(NI, "NI", "NI");
IDLE_CASE(ECO, "ECO", "ECO");
IDLE_CASE(EVTS, "EVTS", "EVTS");
IDLE_CASE(CACS, "CACS", "CACS");
IDLE_CASE(CDR, "CDR", "CDR");
IDLE_CASE(DAYB, "DAYB", "DAYB");
IDLE_CASE(ECDR, "ECDR", "ECDR");
IDLE_CASE(WB, "WB", "WB");
IDLE_CASE(GC3D, "GC3D US", "GC3D");
IDLE_CASE(FWCV, "FWCV US", "FWCV");
IDLE_CASE(GC, "GC", "GC");
IDLE_CASE(CENB, "CENB US", "CENB");
IDLE_CASE(FED, "FED", "FED");
IDLE_CASE(MMR, "MMR", "MMR");
IDLE_CASE(BTMM, "BTMM US", "BTMM");
IDLE_CASE(BSRC, "BSRC", "BSRC");
IDLE_CASE(DRSK, "AAPL DRSK", "DRSK");
IDLE_CASE(SOVR, "SOVR", "SOVR");
IDLE_CASE(CSDR, "CSDR", "CSDR");
IDLE_CASE(WETR, "WETR BERGEN", "WETR");
IDLE_CASE(WETR_CLIMATE, "WETR BERGEN 10Y", "WETR");
IDLE_CASE(WETR_ALL, "WETR ALL", "WETR");

// BDES on a bond the stand-in holds.
const std::string& bond_command()
{
    // Asked once, on the first call; later calls reuse the stored command.
    static const std::string command = [] {
        ServerProcess& server = *command_bench().server;
        const auto reply = server.call("GET", QStringLiteral("/v1/bonds/search?limit=1"), {}, server.demo_token());
        // With exceptions turned off, a body that is not JSON yields a discarded value, which
        // fails the is_object test below.
        const nlohmann::ordered_json page = nlohmann::ordered_json::parse(reply.body.toStdString(), nullptr, false);
        // The order matters: a string key may only be used on an object, and contains comes before
        // indexing because indexing a missing key would insert it. Without a bond the command is
        // the bare function.
        if (!page.is_object() || !page.contains("results") || page["results"].empty()) return std::string("BDES");
        return "BDES " + page["results"][0]["code"].get<std::string>();
    }();
    return command;
}

void BM_IdleBond(benchmark::State& state) { BM_IdleCpu(state, bond_command().c_str(), "BDES"); }
// The explicit name lists this case beside those made by the macro, so one filter on BM_IdleCpu
// picks them all.
BENCHMARK(BM_IdleBond)->Name("BM_IdleCpu/BDES")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return command_bench_main(argc, argv); }
