// The goal engine's instruction to a headless worker after a failing test
// run: the real test output and what to fix this time.
#include "Services/GoalEngine.h"

#include "Services/Text.h"

namespace korvane {

namespace {

constexpr int kTestFixGoalCharacters = 600;
constexpr int kTestOutputCharacters = 2000;

} // namespace

QString GoalEngine::fixPromptWithTestOutput(const QString &goal, const QString &testOutput, bool incremental) {
    const QString scope =
        incremental ? QStringLiteral("Fix ONLY the SINGLE most impactful failing function this time \u2014 make the "
                                     "smallest change that turns some currently-failing tests green. Do not fix "
                                     "everything at once; leave the rest for the next pass.")
                    : QStringLiteral("Diagnose the failure(s) and fix the source files so the tests pass.");
    return QStringLiteral("Continue working toward this goal in the current directory: \"") +
           clampGoal(goal, kTestFixGoalCharacters) +
           QStringLiteral("\".\nThe test suite is currently FAILING. Here is the real test output:\n---\n") +
           text::suffixCharacters(testOutput, kTestOutputCharacters) + QStringLiteral("\n---\n") + scope +
           QStringLiteral(" Modify files in place. Be precise and concise.");
}

} // namespace korvane
