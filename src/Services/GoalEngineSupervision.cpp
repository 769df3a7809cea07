// The goal engine's supervision decision: the prompt that has a model judge
// one agent at work in a terminal, and the reading of its verdict.
#include "Services/GoalEngine.h"

#include "Services/Text.h"

#include <cmath>

namespace korvane {

namespace {

// These three bound the prompt. The goal goes through clampGoal, while the peer context and the
// output each keep their newest end.
constexpr int kGoalCharacters = 600;
constexpr int kPeerContextCharacters = 2600;
constexpr int kOutputCharacters = 2000;
// From here on the limits apply to the model's reply, and are enforced in decision() and
// testChecks() whatever length the model chose.
constexpr int kMaxInterventionCharacters = 500;
constexpr int kMaxSpawnCharacters = 300;
constexpr int kMaxHandoffCharacters = 500;
constexpr int kMaxTests = 8;
constexpr int kMaxTestNameCharacters = 100;

// supervisePrompt includes either this text or kBusyState, by its workerSeemsIdle flag. This one
// leans towards stepping in, the other towards staying silent.
const QString kIdleState = QStringLiteral(
    "The worker appears IDLE (it stopped producing output \u2014 it may think it's done, be stuck, or be waiting). "
    "If the goal isn't actually complete, intervene to push it forward.");

const QString kBusyState = QStringLiteral(
    "The worker is ACTIVELY WORKING right now (thinking, running tools, or writing code).\n"
    "DEFAULT TO SILENCE: prefer wait_more and send no instruction. Building takes many minutes and partial state "
    "is normal, so an empty file, a missing feature or \"no output yet\" is no evidence of a problem while work is "
    "in flight. Do not tell the worker to hurry, re-explain the task, list what is missing or ask for a status "
    "update: that interrupts the agent and wastes its context. Intervene only on concrete evidence in the output "
    "that it is doing the wrong thing (wrong file, wrong scope, another terminal's job) or is truly blocked (a "
    "repeated error it does not address).");

// Added by peerBlock only when there is peer context. Its "see below" points to the DATA HANDOFF
// part of kVerificationRules, so it has to stand before those rules in the prompt.
const QString kPeerGuidance = QStringLiteral(
    "Use this to COORDINATE THE DATA FLOW between terminals: do not tell this worker to redo something another "
    "terminal owns, and flag it when it is blocked waiting on a sibling. Most importantly, when this terminal has "
    "produced an output that another terminal needs (for example a Codex terminal generating content.json, seed "
    "data or an API contract that a sibling coding terminal must consume), route that data with a HANDOFF (see "
    "below) so that the recipient picks it up instead of guessing or duplicating the work.\n");

// The quoted field names here must stay the same as those in kReplyFormat and those read by
// decision(). The advice to send 0 and an empty message when there is nothing to hand off fits the
// check there, which takes a handoff only from 1 upwards and with a message.
const QString kVerificationRules = QStringLiteral(
    "VERIFY, don't trust. Derive concrete acceptance tests from the goal and actually run them with your tools "
    "before judging; never rely on the worker's self-assessment.\n"
    "- Code or a library: build it and run the test suite (swift test, npm test, pytest).\n"
    "- A web project: start or serve it and curl the local address (or check the built output) to confirm it "
    "really renders the expected content, not only that files exist.\n"
    "- An iOS or Android app: check the simulator or emulator: the build succeeds, the app installs and launches, "
    "and the target screen is reachable (xcrun simctl, adb as available).\n"
    "- A command-line tool or script: run it with representative input and check the output and exit code.\n"
    "Inspect the actual files and state too, and base \"complete\" only on tests you ran that passed.\n\n"
    "Then decide: is the goal GENUINELY complete? Be strict: it must actually work (a game truly playable, a site "
    "truly rendering, tests truly passing); what you did not verify is not complete. If it is not complete and the "
    "worker missed a step, went off track, stalled or declared premature victory, write a short corrective message "
    "to type back to it: concrete and actionable, pointing at the failing test where you can (e.g. \"npm test "
    "fails at src/cart.test.js:42: the total ignores the discount. Fix and re-run.\"). If it is progressing fine "
    "and is not idle, leave \"intervention\" empty.\n\n"
    "Report the acceptance tests you derived in \"tests\" and whether each passed, so that progress reflects real "
    "verification.\n\n"
    "PARALLELIZE when it genuinely helps: if a clearly independent workstream has emerged (a separate service, "
    "platform or test suite that does not depend on what the worker is in the middle of), set \"spawn\" to a "
    "one-line instruction for a new terminal that runs that stream in parallel. Propose a spawn only for real "
    "independence and never split sequential work; otherwise leave \"spawn\" empty.\n\n"
    "DATA HANDOFF: when this terminal has just produced an output that a specific other terminal from the peer "
    "list needs to consume, set \"handoffTo\" to that terminal's number (2 for T2) and \"handoffMessage\" to a "
    "concrete relay it can act on: name the artifact and where it is, and tell the recipient to use it (e.g. \"T1 "
    "(Codex) wrote content/menu.json with the menu entries. Render the menu section from that file; do not invent "
    "data.\"). Hand off only real, ready output that the sibling actually needs; otherwise set \"handoffTo\" to 0 "
    "and \"handoffMessage\" to empty. Do not hand the same data off repeatedly, and skip it when the peer status "
    "shows that it was already consumed.\n\n");

// The contract with decision(), which looks up these exact keys and expects these types. A key
// renamed only here would no longer be found there, and its field would fall back to a default.
const QString kReplyFormat = QStringLiteral(
    "Respond with ONLY JSON, no markdown:\n"
    "{\"complete\":true|false,\"progress\":0-100,\"summary\":\"one line\",\"intervention\":\"message to type to "
    "the worker, or empty string\",\"tests\":[{\"name\":\"what you checked\",\"passed\":true|false}],\"spawn\":"
    "\"instruction for a new parallel terminal, or empty string\",\"handoffTo\":0,\"handoffMessage\":\"relay to "
    "the recipient terminal, or empty string\"}");

// Context that is empty or only whitespace adds nothing to the prompt, neither the heading nor the
// guidance on coordination. Otherwise the newest 2600 characters are quoted between the markers.
QString peerBlock(const QString &peerContext) {
    if (text::trimmedWhitespace(peerContext).isEmpty()) {
        return QString();
    }
    return QStringLiteral("\nOTHER TERMINALS IN THIS SESSION (you supervise all of them; here's the whole picture,\n"
                          "including a snippet of each one's recent OUTPUT so you can see what data it "
                          "produced):\n---\n") +
           text::suffixCharacters(peerContext, kPeerContextCharacters) + QStringLiteral("\n---\n") + kPeerGuidance;
}

// One line, then cut to `maxChars` characters without a mark.
QString oneLineCapped(const std::optional<QString> &value, int maxChars) {
    // The text is folded before it is cut, so the limit counts characters of the final single
    // line. A missing value becomes an empty string, which stands for "nothing to send" in the
    // decision.
    return text::prefixCharacters(text::foldedToOneLine(value.value_or(QString())), maxChars);
}

// Brings progress into 0 to 100: 140 becomes 100, -5 becomes 0, and a missing value becomes 0.
double clampedProgress(const std::optional<double> &progress) {
    // The finite check has to come before std::min, which would hand a NaN first argument straight
    // back. It also makes an infinite value count as 0 and not as 100.
    if (!progress || !std::isfinite(*progress) || *progress <= 0) {
        return 0;
    }
    return std::min(*progress, 100.0);
}

// Holds an entry as it was read, with absent fields still absent. This keeps reading the reply
// apart from choosing which tests count, which testChecks does afterwards.
struct RawTest {
    std::optional<QString> name;
    std::optional<bool> passed;
};

// Every entry is read, so that a wrong type in any of them spoils the reply.
QList<RawTest> rawTests(const StrictJsonRecord &reply) {
    QList<RawTest> tests;
    // A missing list is treated as an empty one. value_or returns a list of its own, which the
    // range loop keeps alive until it ends, although the optional it came from is already gone.
    for (const StrictJsonRecord &entry : reply.records(QStringLiteral("tests")).value_or(QList<StrictJsonRecord>())) {
        tests.append({entry.string(QStringLiteral("name")), entry.boolean(QStringLiteral("passed"))});
    }
    return tests;
}

// Turns the raw entries into the checks that are reported. If ten arrive and the second has a
// blank name, the result holds seven: the first eight are taken, one is dropped, and the ninth
// does not move up.
QList<SupervisionDecision::TestCheck> testChecks(const QList<RawTest> &tests) {
    QList<SupervisionDecision::TestCheck> checks;
    // Entries after the eighth are never looked at, even when some of the
    // first eight are dropped.
    for (const RawTest &test : tests.mid(0, kMaxTests)) {
        const QString name = text::trimmedWhitespace(test.name.value_or(QString()));
        if (!name.isEmpty()) {
            // A test without a verdict counts as failed, so a passed check is one the model
            // explicitly marked true.
            checks.append({text::prefixCharacters(name, kMaxTestNameCharacters), test.passed.value_or(false)});
        }
    }
    return checks;
}

// Fills a decision field by field, with a harmless default for what is absent: an empty object
// gives not complete, progress 0, the summary "Working…" and nothing to send, spawn or hand off.
// It has no failing path of its own; the optional return type is the shape readJSONObject works
// with.
std::optional<SupervisionDecision> decision(const StrictJsonRecord &reply) {
    SupervisionDecision decided;
    // Taken as the model states it. The progress and the tests are reported beside it and do not
    // change it.
    decided.complete = reply.boolean(QStringLiteral("complete")).value_or(false);
    decided.progress = clampedProgress(reply.number(QStringLiteral("progress")));
    decided.summary = text::trimmedWhitespace(reply.string(QStringLiteral("summary")).value_or(QString()));
    // Checked after trimming, so a summary of spaces also gets the placeholder and the field is
    // never empty.
    if (decided.summary.isEmpty()) {
        decided.summary = QStringLiteral("Working\u2026");
    }
    decided.intervention = oneLineCapped(reply.string(QStringLiteral("intervention")), kMaxInterventionCharacters);
    // All entries are read before testChecks limits them to eight, so the ninth and later ones
    // still have their types looked at.
    decided.tests = testChecks(rawTests(reply));
    decided.spawn = oneLineCapped(reply.string(QStringLiteral("spawn")), kMaxSpawnCharacters);
    const QString message = oneLineCapped(reply.string(QStringLiteral("handoffMessage")), kMaxHandoffCharacters);
    const auto handoffTo = reply.integer(QStringLiteral("handoffTo"));
    // Target and message are set together or not at all. A reply with handoffTo 2 and a blank
    // message leaves both untouched, and so does a message with handoffTo 0. Only the lower bound
    // is tested, since the list of open terminals is not known here; whether the number belongs to
    // one is for the caller to settle.
    if (handoffTo && *handoffTo >= 1 && !message.isEmpty()) {
        decided.handoffTo = *handoffTo;
        decided.handoffMessage = message;
    }
    return decided;
}

} // namespace

// The order matters: the goal and the worker's state come first, then the peers, the recent
// output, the rules that refer to them, and the reply format last. Only the newest 2000 characters
// of output are quoted, so the verdict rests on the latest activity.
QString GoalEngine::supervisePrompt(const QString &goal, const QString &recentOutput, const QString &workingDirectory,
                                    bool workerSeemsIdle, const QString &peerContext) {
    return QStringLiteral("You are SUPERVISING an autonomous coding worker (an interactive AI coding session)\n"
                          "as it works toward a goal in the directory ") +
           workingDirectory +
           QStringLiteral(". Think of yourself as\n"
                          "an experienced engineer looking over its shoulder \u2014 you do NOT do the work, you "
                          "keep\nit on track.\n\nGOAL: ") +
           clampGoal(goal, kGoalCharacters) + QStringLiteral("\n\n") + (workerSeemsIdle ? kIdleState : kBusyState) +
           QStringLiteral("\n") + peerBlock(peerContext) + QStringLiteral("\n\nRecent worker session output:\n---\n") +
           text::suffixCharacters(recentOutput, kOutputCharacters) + QStringLiteral("\n---\n\n") + kVerificationRules +
           writingStyle() + QStringLiteral("\n\n") + kReplyFormat;
}

// Reads a reply that is already at hand. The defaults and limits of decision() apply, so a caller
// gets lengths and progress already in bounds.
std::optional<SupervisionDecision> GoalEngine::parseSupervision(const QString &json) {
    return readJSONObject<SupervisionDecision>(json, decision);
}

} // namespace korvane
