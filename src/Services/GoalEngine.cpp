#include "Services/GoalEngine.h"

#include "Services/Text.h"

namespace korvane {

namespace {

// Cuts to `maxChars` user-perceived characters, marking a cut with "…".
QString cutToCharacters(const QString &text, int maxChars) {
    if (text::characterCount(text) <= maxChars) {
        return text;
    }
    return text::prefixCharacters(text, std::max(maxChars, 0)) + QChar(0x2026);
}

QString finishPromptValue(QString text, int maxChars) {
    text.replace(u'"', u'\'');
    return cutToCharacters(text::trimmedSpacesAndTabs(text), maxChars);
}

} // namespace

GoalEngine::GoalEngine(QString featureLabel) : featureLabel_(std::move(featureLabel)) {
    const CLIProvider &provider = CLIProvider::defaultProvider();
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
    QString text = value;
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return finishPromptValue(std::move(text), maxChars);
}

QString GoalEngine::clampGoal(const QString &value, int maxChars) {
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return finishPromptValue(std::move(text), maxChars);
}

QFuture<std::optional<QString>> GoalEngine::askForText(const ModelCall &call) const {
    // The runner is read once: a runner assigned later serves later calls.
    const std::shared_ptr<ClaudeRunner> runner = claude_;
    if (!runner) {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    return runner->run(call.prompt, call.workingDirectory, call.maxTurns, call.allowTools, call.timeoutSeconds);
}

std::optional<StrictJsonRecord> GoalEngine::decodedReplyRecord(const std::optional<QString> &reply) {
    if (!reply) {
        return std::nullopt;
    }
    const auto object = ClaudeRunner::extractJSON(*reply);
    if (!object) {
        return std::nullopt;
    }
    return StrictJsonRecord::parse(object->toUtf8());
}

} // namespace korvane
