// The goal engine's checks on a claim of done: the filter of model-proposed
// verification commands, the definition-of-done prompt and the cleaning of
// its sentence, and the strict grader's prompt and verdict.
#include "Services/GoalEngine.h"

#include "Services/Text.h"

namespace korvane {

namespace {

// Supplies the text and the filters for checking whether an agent's work is really finished. The
// replies to verifyCommandPrompt and doneWhenPrompt are meant for sanitizeVerifyCommand and
// sanitizeDoneWhen, whose results fit the parameters of gradePrompt; parseGrade then reads the
// JSON verdict. The caller carries each value to the next step, since nothing here calls the model
// or runs a command. The only lasting data are two constant word sets, built at first use.
constexpr int kMaxVerifyWords = 5;
constexpr int kDoneWhenGoalCharacters = 400;
constexpr int kGradeOutputCharacters = 4000;
constexpr int kMinDoneWhenCharacters = 8;
constexpr int kMaxGradeTextCharacters = 200;

// Characters that would let a command do more than run one tool.
constexpr QStringView kForbiddenCommandCharacters = u";&|><$(){}\n\r\\'\"`*?!~#";
// The only characters of the words after the first.
constexpr QStringView kArgumentCharacters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/=:-+@";

// Tests one code unit at a time against an ASCII list, so a word with an accented letter fails. An
// empty word would pass, but the caller's split leaves none.
bool isPlainArgument(const QString &word) {
    for (const QChar c : word) {
        if (!kArgumentCharacters.contains(c)) {
            return false;
        }
    }
    return true;
}

QString gradeText(const std::optional<QString> &value) {
    // Folding to one line comes before the cut, so the limit of 200 applies to the text as it will
    // be shown. A missing value becomes an empty string.
    return text::cutMarked(text::foldedToOneLine(value.value_or(QString())), kMaxGradeTextCharacters);
}

std::optional<CompletionGrade> grade(const StrictJsonRecord &reply) {
    const auto passed = reply.boolean(QStringLiteral("passed"));
    const auto evidence = reply.string(QStringLiteral("evidence"));
    const auto missing = reply.string(QStringLiteral("missing"));
    // Only the verdict is required. Without it there is no grade at all, which is not the same as
    // a grade that says failed; missing evidence merely leaves an empty text.
    if (!passed) {
        return std::nullopt;
    }
    return CompletionGrade{*passed, gradeText(evidence), gradeText(missing)};
}

// Strips each end on its own without matching pairs, so `"'done'` comes out as `done`. The result
// is a view into the caller's text and must be copied before that text goes away.
QStringView withoutQuotes(QStringView text) {
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    while (!text.isEmpty() && isQuote(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && isQuote(text.back())) {
        text.chop(1);
    }
    return text;
}

} // namespace

const QSet<QString> &GoalEngine::allowedVerifyBinaries() {
    // Built once at the first call and kept for the whole run, so the returned reference stays
    // valid. The first word of a command must equal an entry exactly, with case: `Make` or
    // `/usr/bin/make` does not match `make`.
    static const QSet<QString> kAllowed = {
        QStringLiteral("swift"),      QStringLiteral("npm"),    QStringLiteral("pnpm"),
        QStringLiteral("yarn"),       QStringLiteral("npx"),    QStringLiteral("cargo"),
        QStringLiteral("pytest"),     QStringLiteral("python"), QStringLiteral("python3"),
        QStringLiteral("make"),       QStringLiteral("gradle"), QStringLiteral("./gradlew"),
        QStringLiteral("go"),         QStringLiteral("dotnet"), QStringLiteral("mvn"),
        QStringLiteral("bundle"),     QStringLiteral("rake"),   QStringLiteral("brazil-build"),
        QStringLiteral("xcodebuild"), QStringLiteral("jest"),   QStringLiteral("vitest"),
        QStringLiteral("tsc"),        QStringLiteral("cmake"),  QStringLiteral("ctest"),
        QStringLiteral("tox"),
    };
    return kAllowed;
}

const QSet<QString> &GoalEngine::deniedVerifyTokens() {
    // Entries must be lower case, because the caller lowers each word before looking it up. Words
    // are compared whole, so `format` is not caught by the `rm` inside it.
    static const QSet<QString> kDenied = {
        QStringLiteral("rm"),        QStringLiteral("rmdir"),    QStringLiteral("sudo"),      QStringLiteral("su"),
        QStringLiteral("curl"),      QStringLiteral("wget"),     QStringLiteral("chmod"),     QStringLiteral("chown"),
        QStringLiteral("dd"),        QStringLiteral("mkfs"),     QStringLiteral("kill"),      QStringLiteral("killall"),
        QStringLiteral("shutdown"),  QStringLiteral("reboot"),   QStringLiteral("eval"),      QStringLiteral("exec"),
        QStringLiteral("sh"),        QStringLiteral("bash"),     QStringLiteral("zsh"),       QStringLiteral("ssh"),
        QStringLiteral("scp"),       QStringLiteral("nc"),       QStringLiteral("ncat"),      QStringLiteral("telnet"),
        QStringLiteral("launchctl"), QStringLiteral("defaults"), QStringLiteral("osascript"), QStringLiteral("mv"),
        QStringLiteral("cp"),        QStringLiteral("ln"),       QStringLiteral("tee"),       QStringLiteral("xargs"),
        QStringLiteral("find"),
    };
    return kDenied;
}

// Runs a proposal through checks that can only refuse it, never repair it. `npm run build` passes:
// three words, `npm` is in the allowed set, and the other two are plain and not denied. `npm test
// && make` stops at the first `&`, before it is split into words.
std::optional<QString> GoalEngine::sanitizeVerifyCommand(const QString &proposed, int maxChars) {
    const QString command = text::trimmedWhitespace(proposed);
    // The length is measured after trimming. A command that is too long is refused, not cut,
    // because a shortened command would be a different command.
    if (command.isEmpty() || text::characterCount(command) > maxChars) {
        return std::nullopt;
    }
    // Also what the verification prompt asks for when the model cannot tell.
    if (command.toUpper().contains(QStringLiteral("UNKNOWN"))) {
        return std::nullopt;
    }
    // This covers the whole command, the first word included, while the stricter list in
    // isPlainArgument covers only the words after it.
    for (const QChar c : command) {
        if (kForbiddenCommandCharacters.contains(c)) {
            return std::nullopt;
        }
    }
    // Only plain spaces separate words. A tab stays inside its word and gets the command refused,
    // since no allowed tool name has one and isPlainArgument does not accept it.
    const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
    // The limit of five counts the tool itself. The test for an empty list has to stay first,
    // because first() needs an element.
    if (words.isEmpty() || words.size() > kMaxVerifyWords || !allowedVerifyBinaries().contains(words.first())) {
        return std::nullopt;
    }
    for (const QString &word : words.mid(1)) {
        if (!isPlainArgument(word) || deniedVerifyTokens().contains(word.toLower())) {
            return std::nullopt;
        }
    }
    // The trimmed text is returned as proposed, not joined again from the words, so a double space
    // inside it is kept.
    return command;
}

QString GoalEngine::doneWhenPrompt(const QString &goal, const QString &instruction) {
    // Goal and assignment are clamped separately with the same limit, so a long goal does not take
    // room from the assignment. The reply is asked for as a bare sentence, which is the form
    // sanitizeDoneWhen works on.
    return QStringLiteral("A coding agent has been assigned one piece of work. Write its DEFINITION OF DONE \u2014 "
                          "the\ncondition that proves the work is genuinely finished.\n\n"
                          "OVERALL GOAL (background): \"") +
           clampGoal(goal, kDoneWhenGoalCharacters) + QStringLiteral("\"\nTHIS AGENT'S ASSIGNMENT: \"") +
           clampGoal(instruction, kDoneWhenGoalCharacters) +
           QStringLiteral("\"\n\nRules:\n"
                          "- Concrete and observable: a command succeeds, a test passes, specific output shows up, "
                          "a file or\n  symbol exists. Something a reader could check without opinion.\n"
                          "- Tied to the actual deliverable, not just that it builds: a passing build does not "
                          "prove the\n  feature exists.\n"
                          "- One sentence, under 30 words.\n"
                          "- Bad: \"it works\", \"done correctly\", \"no errors\".\n"
                          "- Good: \"npm test passes AND the cart page renders a total that updates when an item is "
                          "removed.\"\n\n"
                          "Reply with ONLY the sentence. No preamble, no quotes, no markdown.");
}

QString GoalEngine::verifyCommandPrompt(const QString &screenTail) {
    // Two parts of this text are tied to sanitizeVerifyCommand. Each sample command starts with a
    // tool from allowedVerifyBinaries, and a sample with another tool would invite replies that
    // are then refused. UNKNOWN is the word that function looks for.
    return QStringLiteral("Below is the current screen of a terminal where a coding agent is working. Identify how\n"
                          "changes in THIS project are verified \u2014 its build and/or test command.\n\n"
                          "TERMINAL:\n---\n") +
           screenTail +
           QStringLiteral("\n---\n\nUse the working directory, prompt, repo name, and any commands already run. "
                          "Common cases:\n"
                          "`swift build`, `swift test`, `npm test`, `npm run build`, `cargo test`, `pytest`, `make`,\n"
                          "`./gradlew build`, `go test ./...`, `brazil-build release`.\n\n"
                          "Reply with ONLY the single most useful verification command \u2014 no explanation, no "
                          "backticks.\nIf you genuinely cannot tell, reply exactly: UNKNOWN");
}

std::optional<QString> GoalEngine::sanitizeDoneWhen(const QString &reply, int maxChars) {
    QString sentence = reply;
    // Backticks go wherever they stand, not just at the ends, so a command quoted inside the
    // sentence loses its marks but keeps its words.
    sentence.remove(u'`');
    // White space is trimmed before the quotes, so spaces just inside them
    // stay.
    sentence = withoutQuotes(text::foldedToOneLine(sentence)).toString();
    // Counted after quotes and backticks are gone: a quoted "done." has five characters left and
    // is refused, being under eight.
    if (text::characterCount(sentence) < kMinDoneWhenCharacters) {
        return std::nullopt;
    }
    // Refusals are recognised only at the start. "The parser reports unknown keys" is kept, while
    // a sentence that opens with "Unknown" is turned down whatever follows.
    const QString lower = sentence.toLower();
    for (const QString &refusal : {QStringLiteral("i cannot"), QStringLiteral("i can't"), QStringLiteral("unknown"),
                                   QStringLiteral("i'm sorry")}) {
        if (lower.startsWith(refusal)) {
            return std::nullopt;
        }
    }
    // Unlike a command, a sentence that is too long is shortened and kept, because it still makes
    // sense to a reader.
    return text::cutMarked(sentence, maxChars);
}

QString GoalEngine::gradePrompt(const QString &assignment, const QString &doneWhen,
                                const std::optional<QString> &verifyCommand, const QString &recentOutput) {
    // With a known command the grader must see it run and pass; without one it is told to judge by
    // visible results, so a missing command does not fail the work by itself.
    const QString verification =
        verifyCommand ? QStringLiteral("This project is verified with `") + *verifyCommand +
                            QStringLiteral("`. If that command was not run and seen to pass, say so in \"missing\".")
                      : QStringLiteral("You do not know this project's exact verification command; judge on whatever "
                                       "concrete result IS visible.");
    // The assignment and the definition are clamped, but the output keeps its end: of 10000
    // characters the last 4000 go in, since the newest results stand at the bottom of a terminal.
    return QStringLiteral("You are a STRICT verification grader. Decide whether ONE unit of work is genuinely "
                          "complete\nusing ONLY hard evidence visible in the terminal output below. Do not be "
                          "generous: if the\nevidence is not there, the claim FAILS.\n\nWHAT WAS ASSIGNED: \"") +
           clampGoal(assignment, kDoneWhenGoalCharacters) +
           QStringLiteral("\"\nDEFINITION OF DONE (must be satisfied): \"") +
           clampGoal(doneWhen, kDoneWhenGoalCharacters) + QStringLiteral("\"\n\n") + verification +
           QStringLiteral("\n\nTERMINAL OUTPUT:\n---\n") +
           text::suffixCharacters(recentOutput, kGradeOutputCharacters) +
           QStringLiteral("\n---\n\nRules:\n"
                          "- PASS only if the output shows a concrete result proving the definition of done is "
                          "met:\n  a command succeeded, a test passed, the expected output, file or symbol is "
                          "present.\n"
                          "- The worker merely saying it is done is NOT evidence; look for the actual result.\n"
                          "- If a build or test was needed but is not seen to run and pass, FAIL and say so.\n"
                          "- \"missing\" must name exactly ONE next thing, phrased so the worker can act on it "
                          "alone.\n\n"
                          "Respond with ONLY JSON, no markdown:\n"
                          "{\"passed\":true|false,\"evidence\":\"the proof you saw (quote the key line)\","
                          "\"missing\":\"the one specific thing still needed, or empty when passed\"}");
}

std::optional<CompletionGrade> GoalEngine::parseGrade(const QString &json) {
    // An empty result means that no verdict could be read. Callers need to keep it apart from a
    // grade whose `passed` is false.
    return readJSONObject<CompletionGrade>(json, grade);
}

} // namespace korvane
