// Start-up and command latency of the main window.
//
//   BM_ColdStart/bare    a fresh process that shows one empty Qt window, to its first paint
//   BM_ColdStart/main    a fresh process that builds the terminal's main window with its
//                        start-up dock, to the window's first paint
//   BM_ColdStartRatio    both, alternately in the same run; counter "ratio" = main / bare
//                        (target: at most 1.5)
//   BM_CommandToPaint    Enter in the command bar to the first paint of the panel it opens,
//                        for a panel whose data is there at once (target: under 30 ms)
//
// The cold starts re-run this program with a child switch, so each one pays for process
// start, dynamic loading, the application object, the theme and the first paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>

#include "api_client.h"
#include "command/registry.h"
#include "main_window.h"
#include "panels/dock_shell.h"
#include "panels/panel.h"
#include "settings.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "widgets/navigation/command_bar.h"

namespace {

// A closed loopback port: the window's health probe fails at once and changes nothing here.
const QString DEAD_SERVER = QStringLiteral("http://127.0.0.1:9");

bool g_painted = false;

// A panel whose data is there when it is built: a label with its title.
class InstantPanel : public Panel {
public:
    InstantPanel(ApiClient& api, const QString& mnemonic) : Panel(api)
    {
        set_mnemonic(mnemonic);
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(this);
        label_->setTextFormat(Qt::PlainText);
        layout->addWidget(label_);
        layout->addStretch(1);
    }
    bool EXPORTS() const override { return false; }
    void refresh() override { label_->setText(display_title()); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Panel::paintEvent(event);
        g_painted = true;
    }

private:
    QLabel* label_ = nullptr;
};

std::unique_ptr<MnemonicRegistry> instant_registry()
{
    auto registry = std::make_unique<MnemonicRegistry>();
    for (const char* code : {"HOME", "WEI", "WB"}) {
        FunctionSpec spec;
        spec.mnemonic = QString::fromLatin1(code);
        spec.title = spec.mnemonic;
        spec.category = QStringLiteral("MARKETS & INDICES");
        const QString mnemonic = spec.mnemonic;
        spec.factory = [mnemonic](ApiClient& api) -> Panel* { return new InstantPanel(api, mnemonic); };
        registry->register_(spec);
    }
    return registry;
}

// Quits the loop at the watched window's first paint, printing "painted".
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};

int child_bare(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1600, 900);
    FirstPaint watch;
    window.installEventFilter(&watch);
    window.show();
    return app.exec();
}

int child_main(int argc, char** argv)
{
    init_theme();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANISATION));
    QApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    apply_theme(app);
    QTemporaryDir dir;
    AccountSettings store(dir.filePath(QStringLiteral("store.ini")));
    auto registry = instant_registry();
    int result = 0;
    {
        MainWindow window(ClientSettings{DEAD_SERVER, QString()}, nullptr, registry.get(), &store);
        FirstPaint watch;
        window.installEventFilter(&watch);
        window.show();
        window.command_bar()->setFocus();
        result = app.exec();
        window.removeEventFilter(&watch);
    }
    return result;
}

// Runs this program as a child and answers the milliseconds from its start to "painted".
double time_child(const char* mode)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QString::fromLatin1(mode)});
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start();
    if (!child.waitForStarted(10000)) return -1;
    QByteArray out;
    while (!out.contains("painted")) {
        if (!child.waitForReadyRead(10000)) return -1;
        out += child.readAllStandardOutput();
    }
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    child.waitForFinished(10000);
    return ms;
}

void BM_ColdStart(benchmark::State& state, const char* mode)
{
    for (auto _ : state) {
        const double ms = time_child(mode);
        if (ms < 0) {
            state.SkipWithError("child did not paint");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK_CAPTURE(BM_ColdStart, bare, "--child-bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_ColdStart, main, "--child-main")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ColdStartRatio(benchmark::State& state)
{
    double bare = 0;
    double main = 0;
    for (auto _ : state) {
        const double b = time_child("--child-bare");
        const double m = time_child("--child-main");
        if (b < 0 || m < 0) {
            state.SkipWithError("child did not paint");
            return;
        }
        bare += b;
        main += m;
        state.SetIterationTime(m / 1000.0);
    }
    state.counters["bare_ms"] = bare / static_cast<double>(state.iterations());
    state.counters["main_ms"] = main / static_cast<double>(state.iterations());
    state.counters["ratio"] = main / bare;
}
BENCHMARK(BM_ColdStartRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CommandToPaint(benchmark::State& state)
{
    QTemporaryDir dir;
    AccountSettings store(dir.filePath(QStringLiteral("store.ini")));
    auto registry = instant_registry();
    MainWindow window(ClientSettings{DEAD_SERVER, QString()}, nullptr, registry.get(), &store);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("window not exposed");
        return;
    }
    CommandBar* bar = window.command_bar();
    const char* codes[] = {"WEI", "WB"};
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setText(QString::fromLatin1(codes[turn++ % 2]));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        g_painted = false;
        state.ResumeTiming();
        QTest::keyClick(bar, Qt::Key_Return);
        QElapsedTimer guard;
        guard.start();
        while (!g_painted && guard.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!g_painted) {
            state.SkipWithError("panel never painted");
            break;
        }
    }
    window.close();
}
BENCHMARK(BM_CommandToPaint)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--child-bare") == 0) return child_bare(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--child-main") == 0) return child_main(argc, argv);

    init_theme();
    QApplication app(argc, argv);
    apply_theme(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
