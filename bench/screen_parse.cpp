// The activity tick parses every open session's screen every 1.2 s on the
// main thread. Measures ClaudeActivityParser::parse plus the input-box test on
// an 80-row agent screen and on the largest text the parser reads (131,072
// characters), and prints what 16 sessions cost per tick.
#include "Services/AgentScreen.h"
#include "Services/ClaudeActivityParser.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>

using namespace korvane;

namespace {

constexpr int kColumns = 120;

// Pads but never cuts: a row already longer than 120 characters keeps its length.
QString padded(const QString &row) {
    return row.leftJustified(kColumns, u' ');
}

QString boxRow(const QString &content) {
    // Two characters of border on each side plus 116 of content make 120. Longer content would
    // push the right border out of line.
    return QStringLiteral("\u2502 ") + content.leftJustified(kColumns - 4, u' ') + QStringLiteral(" \u2502");
}

// An agent several steps into a task, as the terminal shows its 80 rows.
QString agentScreen() {
    QStringList rows;
    // 118 dashes, so that a corner at each end brings the rule to the same 120 columns as the box
    // rows.
    const QString rule = QString(kColumns - 2, QChar(0x2500));
    rows << QStringLiteral("\u256D") + rule + QStringLiteral("\u256E");
    rows << boxRow(QStringLiteral("\u273B Welcome to Claude Code!"));
    rows << boxRow(QStringLiteral("  cwd: /home/dev/shop"));
    rows << QStringLiteral("\u2570") + rule + QStringLiteral("\u256F");
    rows << QString()
         << padded(QStringLiteral("> Fix the failing checkout tests and make the cart round per line item"));
    int step = 0;
    // Starts from 6 rows. Each round of four steps adds 4 + 3 + 3 + 2 = 12 rows with the blank
    // ones, so five rounds reach 66 and two more steps end at 73.
    while (rows.size() < 72) {
        rows << QString();
        switch (step++ % 4) {
        case 0:
            rows << padded(QStringLiteral("\u23FA Bash(npm test -- --run checkout --reporter=verbose)"));
            rows << padded(QStringLiteral("  \u23BF  FAIL src/checkout.test.ts > applies discount codes (12 ms)"));
            rows << padded(QStringLiteral("     \u2026 +14 lines (ctrl+r to expand)"));
            break;
        case 1:
            rows << padded(QStringLiteral("\u23FA Read(file_path: \"/home/dev/shop/src/checkout/cart.ts\")"));
            rows << padded(QStringLiteral("  \u23BF  Read 212 lines (ctrl+r to expand)"));
            break;
        case 2:
            rows << padded(QStringLiteral("\u23FA Update(/home/dev/shop/src/checkout/cart.ts)"));
            rows << padded(QStringLiteral("  \u23BF  Updated src/checkout/cart.ts with 6 additions and 2 removals"));
            break;
        default:
            rows << padded(
                QStringLiteral("\u23FA The rounding now happens per line item before the discount is applied."));
            break;
        }
    }
    // Steps differ in height, so the loop can pass 72; here the 73rd row is dropped. The 8 rows
    // added below then bring the screen to exactly 80, and a change to either part has to keep
    // that sum.
    rows.resize(72);
    rows << QString();
    rows << padded(QStringLiteral("\u2722 Percolating\u2026 (34s \u00B7 \u2191 2.4k tokens \u00B7 esc to interrupt)"));
    rows << QString();
    rows << QStringLiteral("\u256D") + rule + QStringLiteral("\u256E");
    rows << boxRow(QStringLiteral(">"));
    rows << QStringLiteral("\u2570") + rule + QStringLiteral("\u256F");
    rows << padded(QStringLiteral("  ? for shortcuts                                            Context left: 12%"));
    rows << QString();
    // The last row is empty, so the joined text ends in a newline.
    return rows.join(u'\n');
}

// The most the parser reads: 131,072 characters in lines of tool steps, none
// of the searched words present, so every scan runs to the end.
QString worstCase(const QString &filler) {
    QString text;
    int i = 0;
    while (text.size() < 131072) {
        // The running number makes each line different. With the 300-character filler a line is
        // 311 to 313 characters long, so about 420 lines fill the text.
        text += QStringLiteral("\u23FA Bash(%1 %2)\n").arg(i++).arg(filler);
    }
    // Cuts the last line partway, usually without its closing bracket and newline, to land on the
    // exact size. The count is in UTF-16 units, not in visible characters.
    text.truncate(131072);
    return text;
}

// Both calls are timed as one unit, so every figure below is their sum. DoNotOptimize keeps the
// compiler from discarding the unused results.
void parseScreen(const QString &screen) {
    benchmark::DoNotOptimize(ClaudeActivityParser::parse(screen));
    benchmark::DoNotOptimize(AgentScreen::read(screen));
}

// Built on the first call and then shared, so later calls return the same string without paying
// for its construction.
const QString &eightyRows() {
    static const QString screen = agentScreen();
    return screen;
}

const QString &worstPlain() {
    static const QString screen = worstCase(QString(300, u'x'));
    return screen;
}

// Every character a joined emoji, so each is measured by the grapheme rules.
const QString &worstJoined() {
    // A thumbs-up and its skin tone take two UTF-16 units each, so one visible character is 4
    // units and the filler is 400. The text therefore holds far fewer visible characters than the
    // plain one of equal size.
    static const QString screen = worstCase(QStringLiteral("\U0001F44D\U0001F3FD").repeated(100));
    return screen;
}

void BM_EightyRowAgentScreen(benchmark::State &state) {
    for (auto _ : state) {
        parseScreen(eightyRows());
    }
}
BENCHMARK(BM_EightyRowAgentScreen);

void BM_WorstCase131072Characters(benchmark::State &state) {
    for (auto _ : state) {
        parseScreen(worstPlain());
    }
}
BENCHMARK(BM_WorstCase131072Characters);

void BM_WorstCaseJoinedCharacters(benchmark::State &state) {
    for (auto _ : state) {
        parseScreen(worstJoined());
    }
}
BENCHMARK(BM_WorstCaseJoinedCharacters);

double microsecondsPerCall(const QString &screen, int calls) {
    // The screen is built before this point, since the caller passes it in by reference, so its
    // construction is not timed.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        parseScreen(screen);
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

void printSummary() {
    constexpr double kTickMicroseconds = 1.2e6;
    constexpr int kSessions = 16;
    const double perCall = microsecondsPerCall(eightyRows(), 2000);
    // At 150 us per call, 16 sessions take 2,400 us of the 1,200,000 us tick, or 0.2%. The 1%
    // target is thus reached at 750 us per call.
    const double share = 100.0 * kSessions * perCall / kTickMicroseconds;
    std::printf("\n80-row agent screen (%lld characters): %.1f us per call\n",
                static_cast<long long>(eightyRows().size()), perCall);
    std::printf("%d sessions per 1.2 s tick: %.1f us, %.3f%% of the tick (target: under 1%%) %s\n", kSessions,
                kSessions * perCall, share, share < 1.0 ? "MET" : "MISSED");
    // The worst cases are printed for information and have no target. The joined text gets 5 calls
    // against 50 for the plain one, so its mean rests on fewer samples.
    std::printf("131,072-character worst case: %.1f us per call (plain), %.1f us per call (joined characters)\n",
                microsecondsPerCall(worstPlain(), 50), microsecondsPerCall(worstJoined(), 5));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the library has shut down, as it does its own timing, and prints whichever
    // benchmarks the command line selected.
    printSummary();
    return 0;
}
