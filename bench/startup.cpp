// Time to construct and lay out the main window, offscreen.
#include "Views/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>

// The window is destroyed at the end of each pass, inside the timed loop, so its teardown counts
// too.
static void BM_MainWindowConstruction(benchmark::State &state) {
    for (auto _ : state) {
        korvane::MainWindow window;
        window.ensurePolished();
        benchmark::DoNotOptimize(window.size());
    }
}
BENCHMARK(BM_MainWindowConstruction);

int main(int argc, char **argv) {
    // Must come before the QApplication, which loads its platform plugin while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
