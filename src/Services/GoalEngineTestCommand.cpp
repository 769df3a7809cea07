// A goal's test command: run in the project folder through the user's login
// shell, with a deadline, its output cut to the newest part.
#include "Services/CLIManager.h"
#include "Services/CharacterSpans.h"
#include "Services/GoalEngine.h"
#include "Services/ProcessRunner.h"
#include "Services/Utf8.h"

#include <QFileInfo>

#include <chrono>
#include <cmath>

namespace korvane {

namespace {

using namespace std::chrono_literals;

// What may still be read once the command has exited, while something it
// left behind holds the output open; whatever arrived by then is kept.
constexpr auto kOutputDrain = 2s;
constexpr auto kKillGrace = 1s;

} // namespace

GoalEngine::TestRun GoalEngine::runTestCommand(const QString &command, const QString &workingDirectory,
                                               double timeoutSeconds, const ProcessCancelToken *cancel) {
    if (!QFileInfo(workingDirectory).isDir()) {
        return {false, QStringLiteral("working directory does not exist: ") + workingDirectory};
    }
    const double seconds = std::isfinite(timeoutSeconds) ? std::max(0.0, timeoutSeconds) : 0.0;
    ProcessRequest request;
    request.program = CLIManager::loginShellProgram(qEnvironmentVariable("SHELL"), &ProcessRunner::isExecutableFile);
    request.arguments = {QStringLiteral("-lc"), command};
    request.workingDirectory = workingDirectory;
    request.timeout = std::chrono::milliseconds(qint64(seconds * 1000));
    request.killGrace = kKillGrace;
    request.outputDrain = kOutputDrain;
    request.endLeftoversAfterExit = true;
    request.mergeStandardError = true;
    const ProcessResult result = ProcessRunner::run(request, cancel);
    if (result.outcome == ProcessResult::Outcome::FailedToStart) {
        return {false, QStringLiteral("failed to run test command: ") + result.failure};
    }
    QString output = utf8::decodeStrict(result.standardOutput).value_or(QString());
    const QStringView kept = text::lastCharacters(output, kTestOutputLimit);
    if (kept.size() < output.size()) {
        output = QStringLiteral("\u2026[output truncated]\u2026\n") + kept.toString();
    }
    if (result.outcome == ProcessResult::Outcome::TimedOut) {
        output += QStringLiteral("\n[korvane] test command timed out after ") + QString::number(qint64(seconds)) +
                  QStringLiteral("s and was killed\n");
        return {false, output};
    }
    return {result.succeeded() && result.outcome != ProcessResult::Outcome::Cancelled, output};
}

} // namespace korvane
