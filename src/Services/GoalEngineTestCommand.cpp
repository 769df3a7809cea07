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
// A day is beyond any wait a test run is given; it keeps every conversion of
// the deadline in range.
constexpr double kLongestTimeoutSeconds = 86400;
// Enough bytes for the kept characters at four bytes each, plus a character
// cut short at the end.
constexpr qsizetype kKeptOutputBytes = GoalEngine::kTestOutputLimit * 4 + 3;

double usableTimeout(double seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0)) {
        return GoalEngine::kDefaultTestTimeoutSeconds;
    }
    return std::min(seconds, kLongestTimeoutSeconds);
}

// The kept output as text. When its front fell away, the first bytes may be
// the tail of a cut character: they are left out rather than shown as U+FFFD.
QString decodedOutput(const ProcessResult &result) {
    QByteArrayView bytes(result.standardOutput);
    if (result.droppedOutputBytes > 0) {
        qsizetype start = 0;
        while (start < bytes.size() && start < 3 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) {
            ++start;
        }
        bytes = bytes.sliced(start);
    }
    return utf8::decodeLenient(bytes);
}

} // namespace

GoalEngine::TestRun GoalEngine::runTestCommand(const QString &command, const QString &workingDirectory,
                                               double timeoutSeconds, const ProcessCancelToken *cancel) {
    if (!QFileInfo(workingDirectory).isDir()) {
        return {false, QStringLiteral("working directory does not exist: ") + workingDirectory};
    }
    const double seconds = usableTimeout(timeoutSeconds);
    ProcessRequest request;
    request.program = CLIManager::loginShellProgram(qEnvironmentVariable("SHELL"), &ProcessRunner::isExecutableFile);
    request.arguments = {QStringLiteral("-lc"), command};
    request.workingDirectory = workingDirectory;
    request.timeout = std::chrono::milliseconds(qint64(seconds * 1000));
    request.keptOutputBytes = kKeptOutputBytes;
    request.killGrace = kKillGrace;
    request.outputDrain = kOutputDrain;
    request.endLeftoversAfterExit = true;
    request.mergeStandardError = true;
    const ProcessResult result = ProcessRunner::run(request, cancel);
    if (result.outcome == ProcessResult::Outcome::FailedToStart) {
        return {false, QStringLiteral("failed to run test command: ") + result.failure};
    }
    QString output = decodedOutput(result);
    const QStringView kept = text::lastCharacters(output, kTestOutputLimit);
    if (kept.size() < output.size() || result.droppedOutputBytes > 0) {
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
