// The goal engine's work splitting: one request routed to the run's
// terminals, a self-contained instruction for each.
#include "Services/GoalEngine.h"

#include "Services/Text.h"

namespace korvane {

namespace {

// Both limits apply only to text placed in the routing prompt: the first to each terminal's title,
// the second to the user's request. A goal handed straight to a lone terminal is not cut by
// either.
constexpr int kTitleCharacters = 60;
constexpr int kRequestCharacters = 600;

// A whole key of an optional sign and ASCII digits only; nothing for
// anything else or a number too large.
std::optional<int> terminalNumber(const QString &key) {
    // One leading sign is set aside for the digit check. "+2" leaves "2" and goes on, while "+-2"
    // leaves "-2" and is refused in the loop.
    const QStringView digits =
        key.startsWith(u'+') || key.startsWith(u'-') ? QStringView(key).sliced(1) : QStringView(key);
    // An empty key and a lone sign have no digit that the loop could refuse.
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    // QString::toInt ignores surrounding whitespace, so " 2" would be read as 2 if the characters
    // were not checked first.
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    // The whole key is converted, sign included: "-1" gives -1 and "01" gives 1. With the form
    // already checked, ok turns false here for a number beyond the range of int.
    const int number = key.toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// Drops unusable entries one by one and fails only when none is left. With terminals 1 and 2
// valid, {"1":"build","2":" ","3":"test"} gives just 1 -> "build". A result may therefore cover
// fewer terminals than were asked about, and the caller must allow for that.
std::optional<QMap<int, QString>> assignments(const StrictJsonRecord &reply, const QSet<int> &validNumbers) {
    const auto raw = reply.stringMap(QStringLiteral("assignments"));
    if (!raw) {
        return std::nullopt;
    }
    QMap<int, QString> routed;
    for (auto it = raw->begin(); it != raw->end(); ++it) {
        const auto number = terminalNumber(it.key());
        const QString instruction = text::trimmedWhitespace(it.value());
        if (number && validNumbers.contains(*number) && !instruction.isEmpty()) {
            // "1", "+1" and "01" name the same terminal. Inserting replaces the earlier value, so
            // the last usable one in iteration order stays.
            routed.insert(*number, instruction);
        }
    }
    if (routed.isEmpty()) {
        return std::nullopt;
    }
    return routed;
}

} // namespace

QString GoalEngine::splitInstructionsPrompt(const QString &goal, const QList<TerminalEntry> &terminals) {
    QStringList lines;
    for (const TerminalEntry &terminal : terminals) {
        lines << QStringLiteral("  Terminal ") + QString::number(terminal.number) + QStringLiteral(": \"") +
                     sanitizePromptValue(terminal.title, kTitleCharacters) + u'"';
    }
    return QStringLiteral("You are routing a multi-terminal work request to the right terminals. There are\n") +
           QString::number(terminals.size()) + QStringLiteral(" terminals open:\n") + lines.join(u'\n') +
           QStringLiteral("\n\nThe user's request:\n---\n") + clampGoal(goal, kRequestCharacters) +
           QStringLiteral(
               "\n---\n\n"
               "Decide what EACH terminal should work on. Rules:\n"
               "- If the request names specific terminals (\"terminal 1 should\u2026\", \"the second one\u2026\", "
               "\"in T2\u2026\"),\n  give that work to the matching terminal number.\n"
               "- If the request is a single shared task with no per-terminal split, give every terminal the SAME "
               "instruction.\n"
               "- Every terminal listed must get a clear, self-contained instruction: it will not see the other\n"
               "  terminals' instructions or this routing.\n\n"
               "Respond with ONLY JSON, no markdown \u2014 an object mapping terminal number (as a string) to\n"
               "its instruction:\n"
               "{\"assignments\":{\"1\":\"instruction for terminal 1\",\"2\":\"instruction for terminal 2\"}}");
}

// Reads a reply by the same rules as splitInstructions, without a model call. The set can be
// captured by reference because the result is returned as a finished value, within the lifetime of
// the argument.
std::optional<QMap<int, QString>> GoalEngine::parseSplitInstructions(const QString &json,
                                                                     const QSet<int> &validNumbers) {
    return readJSONObject<QMap<int, QString>>(
        json, [&validNumbers](const StrictJsonRecord &reply) { return assignments(reply, validNumbers); });
}

QFuture<std::optional<QMap<int, QString>>> GoalEngine::splitInstructions(const QString &goal,
                                                                         const QList<TerminalEntry> &terminals) const {
    if (terminals.isEmpty()) {
        return QtFuture::makeReadyFuture(std::optional<QMap<int, QString>>());
    }
    // With one terminal there is nothing to route, so no model is asked and the goal is passed on
    // whole, without the cut made for the prompt.
    if (terminals.size() == 1) {
        return QtFuture::makeReadyFuture(
            std::optional<QMap<int, QString>>(QMap<int, QString>{{terminals.first().number, goal}}));
    }
    QSet<int> numbers;
    for (const TerminalEntry &terminal : terminals) {
        numbers.insert(terminal.number);
    }
    // The set is captured by value because the reply can arrive after this function has returned
    // and its local set is gone.
    return askForJSON<QMap<int, QString>>(
        ModelCall::with(splitInstructionsPrompt(goal, terminals), modelCallIndex::splitInstructions),
        [numbers](const StrictJsonRecord &reply) { return assignments(reply, numbers); });
}

} // namespace korvane
