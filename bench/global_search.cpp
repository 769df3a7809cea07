// The global search palette ranks every candidate again on each keystroke:
// 20 tabs, 40 recent sessions, 200 past agent sessions with 4,000-character
// search texts, 200 prompts, 50 shortcuts and 30 tiles, for a one-letter
// query, a four-letter prefix, a twelve-letter query that matches nothing and
// a thirty-letter query. Each ranking must fit in 8 ms; the time per call is
// reported in microseconds.
#include "Models/GlobalSearch.h"

#include <benchmark/benchmark.h>

using korvane::GlobalSearch;
using korvane::SearchResult;
using Kind = korvane::SearchResult::Kind;

namespace {

// Words of several kinds: plain, accented, with an emoji among them.
QString words(int seed, int characters) {
    static const char *const pool[] = {"refactor", "the",   "auth",   "module", "café",  "deploy", "build",
                                       "résumé",   "tests", "server", "🚀",      "login", "fix",    "naïve"};
    QString text;
    for (int i = seed; text.size() < characters; ++i) {
        text += QString::fromUtf8(pool[(i * 7 + seed) % 14]) + u' ';
    }
    return text.left(characters);
}

QList<SearchResult> candidates() {
    QList<SearchResult> list;
    int next = 0;
    const auto add = [&](Kind kind, int count, int searchText) {
        for (int i = 0; i < count; ++i, ++next) {
            list.append(SearchResult{QStringLiteral("c.%1").arg(next), kind, words(next, 40), words(next + 3, 30), 0,
                                     searchText > 0 ? words(next + 5, searchText) : QString(),
                                     SearchResult::AskBrain{QString()}});
        }
    };
    add(Kind::openTab, 20, 0);
    add(Kind::recentSession, 40, 0);
    add(Kind::claudeResume, 200, 4000);
    add(Kind::prompt, 200, 0);
    add(Kind::shortcut, 50, 0);
    add(Kind::shortcut, 30, 0);
    return list;
}

void rankWith(benchmark::State &state, const QString &query) {
    const QList<SearchResult> list = candidates();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GlobalSearch::rank(list, query));
    }
}

void BM_OneCharacter(benchmark::State &state) {
    rankWith(state, QStringLiteral("r"));
}
BENCHMARK(BM_OneCharacter)->Unit(benchmark::kMicrosecond);

void BM_FourCharacterPrefix(benchmark::State &state) {
    rankWith(state, QStringLiteral("depl"));
}
BENCHMARK(BM_FourCharacterPrefix)->Unit(benchmark::kMicrosecond);

void BM_TwelveCharactersMatchingNothing(benchmark::State &state) {
    rankWith(state, QStringLiteral("qqqqzzzzxxxx"));
}
BENCHMARK(BM_TwelveCharactersMatchingNothing)->Unit(benchmark::kMicrosecond);

void BM_ThirtyCharacters(benchmark::State &state) {
    rankWith(state, QStringLiteral("refactor the auth module tests"));
}
BENCHMARK(BM_ThirtyCharacters)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
