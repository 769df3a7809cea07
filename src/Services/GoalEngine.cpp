/*
 * Holds the engine's runner and passes model calls to it, along with the helpers that prepare
 * prompt values and take the JSON out of replies. The label and listener are kept here as well as
 * on the runner, so a replacement runner receives both. A null runner is accepted: calls then give
 * an empty result, and cancelling does nothing.
 */
#include "Services/GoalEngine.h"

#include "Services/Text.h"

namespace korvane {

namespace {

// `oneLine` is folded to one line and trimmed already.
QString finishPromptValue(QString oneLine, int maxChars) {
    // A double quote inside the value would close the quoted prompt line early; the swap keeps the
    // length, so the limit counts the same characters.
    oneLine.replace(u'"', u'\'');
    return text::cutMarked(oneLine, maxChars);
}

} // namespace

GoalEngine::GoalEngine(QString featureLabel) : featureLabel_(std::move(featureLabel)) {
    const CLIProvider &provider = CLIProvider::defaultProvider();
    // The listener is still empty here; setOnBrainActivity later installs one on this same runner.
    setClaude(std::make_shared<ClaudeRunner>(provider, ClaudeRunner::findBinary(provider)));
}

void GoalEngine::setClaude(std::shared_ptr<ClaudeRunner> runner) {
    claude_ = std::move(runner);
    if (claude_) {
        claude_->setFeatureLabel(featureLabel_);
        claude_->setOnActivity(onBrainActivity_);
    }
}

void GoalEngine::setOnBrainActivity(BrainActivityListener listener) {
    onBrainActivity_ = std::move(listener);
    if (claude_) {
        claude_->setOnActivity(onBrainActivity_);
    }
}

void GoalEngine::cancelCalls() const {
    if (claude_) {
        claude_->cancelAll();
    }
}

bool GoalEngine::isAvailable() const {
    return claude_ && ClaudeRunner::isRunnableBinary(claude_->binaryPath());
}

QString GoalEngine::sanitizePromptValue(const QString &value, int maxChars) {
    return finishPromptValue(text::foldedToOneLine(value), maxChars);
}

QString GoalEngine::clampGoal(const QString &value, int maxChars) {
    QString text = value;
    // Must come before the folding, which turns each line end character into its own space:
    // "a\r\nb" becomes "a b" here, but has two spaces through sanitizePromptValue.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return finishPromptValue(text::foldedToOneLine(text), maxChars);
}

GoalEngine::ModelCall GoalEngine::ModelCall::with(QString prompt, const modelCallIndex::Limits &limits,
                                                  std::optional<QString> workingDirectory) {
    ModelCall call;
    call.prompt = std::move(prompt);
    call.workingDirectory = std::move(workingDirectory);
    call.maxTurns = limits.maxTurns;
    call.allowTools = limits.allowTools;
    call.timeoutSeconds = limits.timeoutSeconds;
    call.onlyReadTool = limits.onlyReadTool;
    return call;
}

QFuture<std::optional<QString>> GoalEngine::askForText(const ModelCall &call) const {
    // The runner is read once: a runner assigned later serves later calls.
    return ask(claude_, call);
}

QFuture<std::optional<QString>> GoalEngine::ask(const std::shared_ptr<ClaudeRunner> &runner, const ModelCall &call) {
    if (!runner) {
        // An already finished future lets continuations run as usual, so callers handle a missing
        // runner just like a failed call.
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    return runner->run(call.prompt, call.workingDirectory, call.maxTurns, call.allowTools, call.timeoutSeconds,
                       call.onlyReadTool);
}

std::optional<QString> GoalEngine::replyObject(const std::optional<QString> &reply) {
    // A failed call stays empty, so readJSONReply returns nothing without calling the normaliser.
    if (!reply) {
        return std::nullopt;
    }
    return ClaudeRunner::extractJSON(*reply);
}

} // namespace korvane
