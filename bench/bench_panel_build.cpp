// What building a panel costs before any answer: the table's own factory makes the panel inside
// a shown host at 1500x900 (as a dock holds it), the first layout and paint run, and the panel
// goes again. No server: the panel's requests fail at once against a closed port and their
// errors are left queued. Process CPU time per panel, for the functions named in
// TAVREL_BUILD_FUNCTIONS (comma-separated, or ALL for every function with a panel) or these:
//
//   BM_PanelBuild/DES, FA, WEI, GP, N, ECO, NOWN, WEM, REER ...
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <string>

#include "core/api_client.h"
#include "core/palette.h"
#include "functions/function_table.h"
#include "shell/command/function_rows.h"
#include "shell/panels/panel.h"
#include "widgets/theme.h"

namespace {

const char* const MNEMONICS[] = {"DES", "FA", "WEI", "GP", "N", "ECO", "NOWN", "WEM", "REER", "LABR", "LIQ", "MMR", "NRGY", "CORR"};

void BM_PanelBuild(benchmark::State& state, const FunctionRow* row)
{
    const PanelFactory factory = factory_for(*row);
    ApiClient api(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("token"));
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    host.resize(1500, 900);
    host.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        Panel* panel = factory(api, &host);
        layout->addWidget(panel);
        panel->show();
        host.repaint();
        state.PauseTiming();
        delete panel;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    init_theme();
    QApplication app(argc, argv);
    apply_theme(app);
    QStringList names;
    const QString wanted = qEnvironmentVariable("TAVREL_BUILD_FUNCTIONS");
    if (wanted == QLatin1String("ALL")) {
        for (const FunctionRow& row : function_rows()) names << row.mnemonic;
    } else if (!wanted.isEmpty()) {
        names = wanted.split(QLatin1Char(','), Qt::SkipEmptyParts);
    } else {
        for (const char* mnemonic : MNEMONICS) names << QString::fromLatin1(mnemonic);
    }
    for (const QString& name : names) {
        const FunctionRow* row = function_row(name.trimmed());
        if (!row || !factory_for(*row)) continue;
        benchmark::RegisterBenchmark(("BM_PanelBuild/" + name.trimmed().toStdString()).c_str(), BM_PanelBuild, row)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
