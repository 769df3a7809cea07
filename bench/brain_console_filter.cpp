// The Brain console on every keystroke of its search field: filtering 200
// calls with 32 KiB prompts and replies in mixed scripts, and the usage per
// feature with the totals that every redraw works out. The diacritic search
// has to fit in one frame (16 ms).
#include "Services/BrainConsole.h"
#include "Services/Preferences.h"
#include "Views/BrainConsoleView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>

using korvane::BrainCall;
using korvane::BrainConsole;
using korvane::BrainConsoleView;
using korvane::BrainUsage;

namespace {

constexpr int kCalls = 200;
constexpr int kTextBytes = 32 * 1024;

// About 32 KiB of words from several scripts, accents and emoji among them.
QString mixedText(int seed) {
    static const char *const words[] = {"refactor", "Café",   "naïve",  "Ünïcode", "résumé",      "世界",
                                        "データ",   "привет", "γειά",   "שלום",    "👩‍💻", "THE",
                                        "goal",     "ﬁnal",   "Straße", "ok"};
    QString text;
    int i = seed;
    while (text.toUtf8().size() < kTextBytes) {
        for (int k = 0; k < 64; ++k, ++i) {
            text += QString::fromUtf8(words[(i * 7 + seed) % 16]) + u' ';
        }
    }
    return text;
}

// A log filled the way the runner fills it, so each call's text is folded
// once when it is logged and when it finishes.
struct FilledLog {
    std::unique_ptr<korvane::Preferences> preferences = korvane::Preferences::createInMemory();
    BrainConsole console{*preferences};

    FilledLog() {
        const char *const features[] = {"Goal", "AFK", "Web", "Vazaz", "Brain"};
        const QDateTime start = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < kCalls; ++i) {
            const QUuid id = console.begin(QString::fromLatin1(features[i % 5]), mixedText(i), i, start);
            console.finish(id, mixedText(i + 1000), i % 7 != 0, BrainUsage{1000, 200, 5000, 100, 0.01 * i},
                           start.addMSecs(1500 + i));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

FilledLog &log() {
    static FilledLog filled;
    return filled;
}

void filterWith(benchmark::State &state, const QString &needle) {
    const QList<BrainCall> &calls = log().console.calls();
    for (auto _ : state) {
        benchmark::DoNotOptimize(BrainConsoleView::filterCalls(calls, std::nullopt, false, needle));
    }
}

void BM_FilterEmptyNeedle(benchmark::State &state) {
    filterWith(state, QString());
}
BENCHMARK(BM_FilterEmptyNeedle)->Unit(benchmark::kMillisecond);

void BM_FilterAsciiNeedle(benchmark::State &state) {
    filterWith(state, QStringLiteral("not-in-any-text"));
}
BENCHMARK(BM_FilterAsciiNeedle)->Unit(benchmark::kMillisecond);

void BM_FilterDiacriticNeedle(benchmark::State &state) {
    filterWith(state, QStringLiteral(" RÉSUMÉ naïf "));
}
BENCHMARK(BM_FilterDiacriticNeedle)->Unit(benchmark::kMillisecond);

void BM_RollupsAndTotals(benchmark::State &state) {
    const BrainConsole &console = log().console;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BrainConsole::rollups(console.calls()));
        benchmark::DoNotOptimize(console.totalCost());
        benchmark::DoNotOptimize(console.totalTokens());
    }
}
BENCHMARK(BM_RollupsAndTotals)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
