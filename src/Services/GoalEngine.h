#pragma once

#include "Services/BrainActivity.h"
#include "Services/ClaudeRunner.h"
#include "Services/StrictJsonRecord.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

// The layer between the application and the language model: every question
// put to a model is a prompt built here, sent through the engine's headless
// runner, and its reply parsed into a typed result. One engine per owner (the
// hub's autonomous mode, each terminal session, the coaching controller, each
// web pane); its feature label names the owner in the model-call log.
//
// The engine belongs to its owner's thread: the runner and the listener are
// set there, and the model operations are started there. Their results come
// as futures, completed on a worker thread; owners continue on their own
// thread with QFuture::then(context, ...).
class GoalEngine final {
public:
    // One model call: the prompt and how the agent tool may work on it.
    struct ModelCall {
        QString prompt;
        // The project folder for operations that must look at one; absent:
        // the application's private runtime folder.
        std::optional<QString> workingDirectory;
        int maxTurns = 2;
        bool allowTools = false;
        double timeoutSeconds = 0;
    };

    // Turns a decoded reply record into the public result; nothing when a
    // field the result cannot do without is absent.
    template <typename Result>
    using ReplyNormaliser = std::function<std::optional<Result>(const StrictJsonRecord &reply)>;

    // A runner for the default agent tool at its first executable candidate
    // path, logging under `featureLabel`.
    explicit GoalEngine(QString featureLabel);

    const QString &featureLabel() const { return featureLabel_; }

    const std::shared_ptr<ClaudeRunner> &claude() const { return claude_; }
    // Hands the engine's label and listener to the new runner. A call
    // already running on the old runner finishes there.
    void setClaude(std::shared_ptr<ClaudeRunner> runner);

    // Also installed on the current runner; called on the runs' worker
    // threads.
    void setOnBrainActivity(BrainActivityListener listener);
    const BrainActivityListener &onBrainActivity() const { return onBrainActivity_; }

    // Cancels the runner for good (ClaudeRunner::cancelAll): every call in
    // flight ends and later ones give nothing.
    void cancelCalls() const;

    // Whether the runner's executable is there to be run; launches nothing.
    bool isAvailable() const;

    // A short value made safe for a quoted prompt line: line ends become
    // spaces (a CR LF pair two), double quotes single ones, spaces and tabs
    // trimmed, cut to `maxChars` characters plus "…".
    static QString sanitizePromptValue(const QString &value, int maxChars);
    // The same for longer free text (goals, instructions), where a CR LF
    // pair becomes one space.
    static QString clampGoal(const QString &value, int maxChars);

    // The paragraph that ends prompts whose reply a person reads.
    static QString writingStyle();

    // Asks the agent tool, run headless in `workingDirectory`, what the
    // terminal output shows, for someone who stepped away: two to four
    // bullet lines, clamped to 6 lines and 600 characters. Nothing when the
    // call fails or the reply is blank. The tool is told only to look, and
    // runs for one turn with its tools off.
    QFuture<std::optional<QString>> summarizeActivity(const QString &recentOutput,
                                                      const QString &workingDirectory) const;
    // The prompt of summarizeActivity; it carries at most the last 2000
    // characters of the output.
    static QString summarizePrompt(const QString &recentOutput, const QString &workingDirectory);
    // The first `maxLines` non-empty lines, cut to `maxChars` characters plus
    // "…". Only a line feed separates lines; a CR LF pair does not.
    static QString clampSummary(const QString &text, int maxLines, int maxChars);

    // Sends a prompt whose reply is plain text: the reply, or nothing.
    QFuture<std::optional<QString>> askForText(const ModelCall &call) const;

    // Sends a prompt whose reply is one JSON object and reads it: the first
    // balanced object of the reply, decoded all-or-nothing (a field of the
    // wrong type makes the reply no decision), then normalised.
    template <typename Result>
    QFuture<std::optional<Result>> askForJSON(const ModelCall &call, ReplyNormaliser<Result> normalise) const {
        return askForText(call).then([normalise = std::move(normalise)](const std::optional<QString> &reply) {
            return readJSONReply<Result>(reply, normalise);
        });
    }

    // The reading half of askForJSON, for a reply already in hand.
    template <typename Result>
    static std::optional<Result> readJSONReply(const std::optional<QString> &reply,
                                               const ReplyNormaliser<Result> &normalise) {
        const auto record = decodedReplyRecord(reply);
        if (!record) {
            return std::nullopt;
        }
        std::optional<Result> result = normalise(*record);
        return record->isIntact() ? result : std::nullopt;
    }

private:
    static std::optional<StrictJsonRecord> decodedReplyRecord(const std::optional<QString> &reply);

    std::shared_ptr<ClaudeRunner> claude_;
    const QString featureLabel_;
    BrainActivityListener onBrainActivity_;
};

} // namespace korvane
