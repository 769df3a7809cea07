#pragma once

#include "Services/BrainActivity.h"
#include "Services/ClarifyingQuestion.h"
#include "Services/ClaudeRunner.h"
#include "Services/CoachingResult.h"
#include "Services/CompletionGrade.h"
#include "Services/ModelCallIndex.h"
#include "Services/ProjectPlan.h"
#include "Services/SelfTestResult.h"
#include "Services/StrictJsonRecord.h"
#include "Services/SupervisionDecision.h"

#include <QFuture>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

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
        bool onlyReadTool = false;

        // A call with the limits of its row in the index.
        static ModelCall with(QString prompt, const modelCallIndex::Limits &limits,
                              std::optional<QString> workingDirectory = std::nullopt);
    };

    // One terminal of a run, as work splitting numbers it.
    struct TerminalEntry {
        int number = 0;
        QString title;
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

    // Breaks any summary text into clean bullet lines for display: at most
    // `maxBullets`, list markers removed, and a single line of several
    // sentences split into them.
    static QStringList summaryBullets(const QString &text, int maxBullets);
    // One line without its list marker: one bullet mark ("- ", "* ", "• ",
    // "· ", "– "), then a number of one or two numeric characters closed by
    // "." or ")".
    static QString stripBulletMarker(const QString &line);
    // The sentences of a text, without their closing marks; a sentence ends
    // at ".", "!" or "?" followed by a blank or the end of the text.
    static QStringList splitSentences(const QString &text);

    // The prompt that has the supervising model judge one worker in a
    // terminal, with the other terminals' context when there is any.
    static QString supervisePrompt(const QString &goal, const QString &recentOutput, const QString &workingDirectory,
                                   bool workerSeemsIdle, const QString &peerContext);
    // The decision in the JSON object of a supervision reply; nothing when
    // the object is unreadable.
    static std::optional<SupervisionDecision> parseSupervision(const QString &json);

    // The only words a verification command may begin with (exact case), and
    // the words no later one may be (in any case).
    static const QSet<QString> &allowedVerifyBinaries();
    static const QSet<QString> &deniedVerifyTokens();
    // A model-proposed verification command when it is one short, plain
    // invocation of a known build or test tool; nothing otherwise.
    static std::optional<QString> sanitizeVerifyCommand(const QString &proposed, int maxChars);
    // Asks for one sentence that proves one terminal's assignment done.
    static QString doneWhenPrompt(const QString &goal, const QString &instruction);
    // The sentence of a definition-of-done reply, cut to `maxChars`
    // characters plus "…"; nothing for a refusal or a reply too short.
    static std::optional<QString> sanitizeDoneWhen(const QString &reply, int maxChars);
    // Asks which one command verifies the project whose terminal shows
    // `screenTail` (the screen's last characters); the reply is a bare
    // command line or "UNKNOWN".
    static QString verifyCommandPrompt(const QString &screenTail);
    // Asks the strict grader whether a claim of done is proved by the
    // terminal's output. `verifyCommand` absent: the run has none.
    static QString gradePrompt(const QString &assignment, const QString &doneWhen,
                               const std::optional<QString> &verifyCommand, const QString &recentOutput);
    // The grade in the JSON object of a grader reply; nothing when it is
    // unreadable or lacks "passed".
    static std::optional<CompletionGrade> parseGrade(const QString &json);

    // The instruction for the next headless worker after a failing test
    // run: fix everything, or only the most impactful failing function.
    static QString fixPromptWithTestOutput(const QString &goal, const QString &testOutput, bool incremental);

    // --- test commands ---
    // One run of a goal's test command: whether it exited with status 0,
    // and what it printed on standard output and error, in the order written.
    struct TestRun {
        bool passed = false;
        QString output;
    };
    // The most characters of a test run's output that are kept: the last ones.
    static constexpr qsizetype kTestOutputLimit = 200000;
    // The deadline a test run gets when the one asked for is not a finite
    // positive number of seconds.
    static constexpr double kDefaultTestTimeoutSeconds = 90;
    // Runs `command` with the user's login shell ("-lc") in
    // `workingDirectory`, with no input, for at most `timeoutSeconds`; at the
    // deadline everything it started is ended. Only the newest part of the
    // output is held while it runs; bytes that are not UTF-8 read as U+FFFD.
    // A cancel ends the command as the deadline does, and the run fails.
    // Blocks the calling thread: never call it on the main thread.
    static TestRun runTestCommand(const QString &command, const QString &workingDirectory, double timeoutSeconds,
                                  const ProcessCancelToken *cancel = nullptr);

    // Routes one request to the run's terminals: an instruction per terminal
    // number, or nothing. No terminal: nothing; one: the request as it is;
    // both without a model call.
    QFuture<std::optional<QMap<int, QString>>> splitInstructions(const QString &goal,
                                                                 const QList<TerminalEntry> &terminals) const;
    static QString splitInstructionsPrompt(const QString &goal, const QList<TerminalEntry> &terminals);
    // The trimmed, non-empty instructions of the reply under the numbers in
    // `validNumbers`; nothing when none is left or the object is unreadable.
    static std::optional<QMap<int, QString>> parseSplitInstructions(const QString &json, const QSet<int> &validNumbers);

    // Whether the user should be asked anything before a project is
    // planned: up to 5 questions (an empty list: nothing to ask), or nothing
    // when the call failed.
    QFuture<std::optional<QList<ClarifyingQuestion>>> clarifyingQuestions(const QString &brief) const;
    static QString clarifyingQuestionsPrompt(const QString &brief);
    static std::optional<QList<ClarifyingQuestion>> parseClarifyingQuestions(const QString &json);
    // The plan of a project from its brief and the user's answers (empty
    // when none); nothing when the call failed or no workstream is usable.
    QFuture<std::optional<ProjectPlan>> planProject(const QString &brief, const QString &answers) const;
    static QString planProjectPrompt(const QString &brief, const QString &answers);
    static std::optional<ProjectPlan> parseProjectPlan(const QString &json);

    // Coaching through another application's window, from its accessibility
    // tree (clicks name an element index) or from a gridded screenshot the
    // agent opens with its tools (clicks are positions).
    QFuture<std::optional<CoachingResult>> coachViaTree(const QString &treeText, const QString &appName,
                                                        const QString &context) const;
    QFuture<std::optional<CoachingResult>> coach(const QString &imagePath, const QString &appName,
                                                 const QString &context) const;
    static QString treeCoachPrompt(const QString &treeText, const QString &appName, const QString &context);
    static QString coachPrompt(const QString &imagePath, const QString &appName, const QString &context);
    static std::optional<CoachingResult> parseTreeCoaching(const QString &json);
    static std::optional<CoachingResult> parseCoaching(const QString &json);

    // Judges a finished web app, feature by feature, from a summary of its
    // live page; nothing when the call failed or no feature was named.
    QFuture<std::optional<SelfTestResult>> selfTestWebFeatures(const QString &brief, const QStringList &tests,
                                                               const QString &pageSummary) const;
    static QString selfTestPrompt(const QString &brief, const QStringList &tests, const QString &pageSummary);
    static std::optional<SelfTestResult> parseSelfTest(const QString &json);
    // Lets the agent edit the site in `projectDir`, or build one there when
    // the folder holds no web file: its one-line account, or nothing when
    // the call failed.
    QFuture<std::optional<QString>> improveWebsite(const QString &prompt, const QString &projectDir,
                                                   const QString &pageTitle, const QString &url) const;
    static QString websiteBuilderPrompt(const QString &userPrompt, const QString &pageTitle, const QString &url,
                                        bool hasExistingSite);
    // The last non-empty line of an edit reply; a default line for an empty
    // one.
    static QString websiteEditLine(const QString &reply, bool hasExistingSite);
    // Whether a file or folder directly inside `path` has a web file's
    // extension (lower-cased): html, css, js, ts, vue and the like.
    static bool directoryHasWebFiles(const QString &path);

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
        const auto object = replyObject(reply);
        if (!object) {
            return std::nullopt;
        }
        return readJSONObject(*object, normalise);
    }

    // The reading of the JSON object itself, once taken out of the reply.
    template <typename Result>
    static std::optional<Result> readJSONObject(const QString &json, const ReplyNormaliser<Result> &normalise) {
        const auto record = StrictJsonRecord::parse(json.toUtf8());
        if (!record) {
            return std::nullopt;
        }
        std::optional<Result> result = normalise(*record);
        return record->isIntact() ? result : std::nullopt;
    }

private:
    // Runs the call on this runner, which the caller read once.
    static QFuture<std::optional<QString>> ask(const std::shared_ptr<ClaudeRunner> &runner, const ModelCall &call);
    // The first JSON object of a reply, as text.
    static std::optional<QString> replyObject(const std::optional<QString> &reply);

    std::shared_ptr<ClaudeRunner> claude_;
    const QString featureLabel_;
    BrainActivityListener onBrainActivity_;
};

} // namespace korvane
