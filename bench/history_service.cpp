// Shell history: ranking on every keystroke of the command bar, and parsing a
// large extended-format zsh history file.
#include "Services/HistoryService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using korvane::HistoryService;

namespace {

// The index at the end makes every command distinct, while verbs, subcommands and flags repeat: i
// = 100 gives "git subcommand-3 --flag=9 path/to/file-100".
QStringList syntheticHistory(int size) {
    static const char *const verbs[] = {"git",     "make",    "ls",  "cd",    "docker",
                                        "kubectl", "python3", "npm", "cargo", "ssh"};
    QStringList history;
    history.reserve(size);
    for (int i = 0; i < size; ++i) {
        history << QStringLiteral("%1 subcommand-%2 --flag=%3 path/to/file-%4")
                       .arg(QLatin1String(verbs[i % 10]))
                       .arg(i % 97)
                       .arg(i % 13)
                       .arg(i);
    }
    return history;
}

void BM_RankPerKeystroke(benchmark::State &state) {
    const QStringList history = syntheticHistory(int(state.range(0)));
    QHash<QString, int> frequency;
    // Every seventh command gets a count from 1 to 5, so most lookups by command find none. For
    // 1,000 commands that is 143 entries; i = 7 gets 3.
    for (int i = 0; i < history.size(); i += 7) {
        frequency.insert(history[i], i % 5 + 1);
    }
    for (auto _ : state) {
        // "git sub" begins every tenth command, so matches grow with the history: 100 of 1,000,
        // 10,000 of 100,000.
        benchmark::DoNotOptimize(HistoryService::rank(QStringLiteral("git sub"), history, frequency, 6));
    }
}
BENCHMARK(BM_RankPerKeystroke)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ParseExtendedHistory(benchmark::State &state) {
    QString text;
    const QStringList history = syntheticHistory(int(state.range(0)));
    for (int i = 0; i < history.size(); ++i) {
        // Start time, duration and command, one second apart; the first line starts ":
        // 1700000000:0;git subcommand-0". The text is built outside the loop, so only parsing is
        // timed.
        text += QStringLiteral(": %1:0;%2\n").arg(1700000000 + i).arg(history[i]);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(HistoryService::parseHistory(text));
    }
}
BENCHMARK(BM_ParseExtendedHistory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // No windows are opened here, so a core application is enough and no display is needed.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
