// Every supervision pass reads one model reply per judged terminal: the first
// JSON object is taken out of the reply and read into a decision. Measures
// that on a typical 4 KiB fenced reply and on the worst reply the extractor
// looks at: 262,144 characters with 64 braces that never close, each opening
// a long string full of escapes, so every candidate is scanned to the end.
#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>

using namespace korvane;

namespace {

// Sizes count the UTF-16 units of a QString; both replies are plain ASCII, so each also equals the
// byte count in UTF-8.
constexpr qsizetype kTypicalCharacters = 4096;
constexpr qsizetype kWorstCaseCharacters = 262'144;
// Has to divide 262,144 evenly for the worst reply to come out at exactly that size: 262,144 / 64
// gives segments of 4,096.
constexpr int kUnbalancedBraces = 64;
constexpr double kWorstCaseTargetMilliseconds = 100;

QString fencedReply() {
    QStringList tests;
    for (int i = 1; i <= 8; ++i) {
        // Steps 3 and 6 get false, which agrees with the two failing checks in the summary. The
        // quotes around total stay escaped inside the JSON string.
        tests << QStringLiteral("{\"name\":\"npm test -- cart step %1 renders the \\\"total\\\" row\",\"passed\":%2}")
                     .arg(i)
                     .arg(i % 3 ? "true" : "false");
    }
    // Stops inside the open summary string, and the tail begins with the quote that closes it.
    // Text of any length fits between them as long as it needs no JSON escaping.
    const QString head = QStringLiteral("I ran the suite and looked at the page.\n\n```json\n{\"complete\":false,"
                                        "\"progress\":62.5,\"summary\":\"");
    const QString tail = QStringLiteral("\",\"intervention\":\"npm test fails at src/cart.test.js:42: the total "
                                        "ignores the discount. Fix and re-run.\",\"tests\":[") +
                         tests.join(u',') +
                         QStringLiteral("],\"spawn\":\"\",\"handoffTo\":2,\"handoffMessage\":\"Use "
                                        "content/menu.json.\"}\n```\nThat is all.");
    // The summary fills the reply up to 4 KiB.
    QString summary;
    while (summary.size() < kTypicalCharacters - head.size() - tail.size()) {
        summary += QStringLiteral("The worker rebuilt the cart page and reran the suite; two checks still fail. ");
    }
    // The loop can overshoot by part of a sentence; cutting here makes head, summary and tail add
    // up to exactly 4,096 characters.
    summary.truncate(kTypicalCharacters - head.size() - tail.size());
    return head + summary + tail;
}

QString worstCaseReply() {
    const qsizetype segment = kWorstCaseCharacters / kUnbalancedBraces;
    const QString opening = QStringLiteral("{\"log\":\"");
    const QString filler = QStringLiteral("saw \\\"C:\\\\dir\\\" then \\n ");
    QString reply;
    for (int i = 0; i < kUnbalancedBraces; ++i) {
        QString part = opening;
        while (part.size() < segment - 2) {
            part += filler;
        }
        // Two characters are kept back for the closing quote and comma. The 8-character opening
        // plus 171 fillers of 24 makes 4,112, cut here to 4,094.
        part.truncate(segment - 2);
        // A backslash cut in two would escape the closing quote.
        while (part.endsWith(u'\\')) {
            // Swapping the backslash for a letter keeps the part at 4,094 characters; chopping
            // alone would leave the reply short.
            part.chop(1);
            part += u'x';
        }
        // Closing the string puts the next brace outside it, so that brace opens a further nested
        // object instead of being skipped as text.
        reply += part + QStringLiteral("\",");
    }
    return reply;
}

// Empty when either step yields nothing. Without an object the second step is skipped, so the time
// measured is then the extraction's alone.
std::optional<SupervisionDecision> readReply(const QString &reply) {
    const auto object = ClaudeRunner::extractJSON(reply);
    return object ? GoalEngine::parseSupervision(*object) : std::nullopt;
}

const QString &typical() {
    static const QString reply = fencedReply();
    return reply;
}

const QString &worst() {
    static const QString reply = worstCaseReply();
    return reply;
}

void BM_FencedReply4KiB(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(readReply(typical()));
    }
}
BENCHMARK(BM_FencedReply4KiB);

void BM_WorstCase256KiB(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(readReply(worst()));
    }
}
BENCHMARK(BM_WorstCase256KiB)->Unit(benchmark::kMillisecond);

double millisecondsPerCall(const QString &reply, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        benchmark::DoNotOptimize(readReply(reply));
    }
    // One clock reading spans all the calls, so the result is a mean and hides single slow calls;
    // `calls` must be above zero.
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

void printSummary() {
    const bool typicalRead = readReply(typical()).has_value();
    const bool worstRead = readReply(worst()).has_value();
    std::printf("\n%lld-character fenced reply: %.3f ms per call (%s)\n", static_cast<long long>(typical().size()),
                millisecondsPerCall(typical(), 2000), typicalRead ? "read" : "NOT READ");
    const double worstMs = millisecondsPerCall(worst(), 10);
    // The comparison is strict, so exactly 100 ms counts as MISSED. The verdict is only printed;
    // the exit code stays 0.
    std::printf("%lld-character worst case: %.1f ms per call (%s; target: under %.0f ms) %s\n",
                static_cast<long long>(worst().size()), worstMs, worstRead ? "read" : "no object",
                kWorstCaseTargetMilliseconds, worstMs < kWorstCaseTargetMilliseconds ? "MET" : "MISSED");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
