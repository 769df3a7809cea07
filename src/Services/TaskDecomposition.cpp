/*
 * Builds the prompt that asks a model to split a goal into tasks, and turns its reply into a Plan.
 * parseTasks() drives the reading: extractJSONArray() cuts the list out of the surrounding prose,
 * rawTasks() reads each entry strictly, and the loop then trims, skips, numbers and caps them.
 * Malformed structure rejects the whole reply, whereas a blank text only affects its own entry.
 * The keys named in the prompt are the ones rawTasks() requires, so the two must change together.
 */
#include "Services/TaskDecomposition.h"

#include "Services/CharacterSpans.h"
#include "Services/ClaudeRunner.h"
#include "Services/JsonSupport.h"
#include "Services/StrictJsonRecord.h"
#include "Services/Text.h"

namespace korvane::SequentialTaskPlan {

namespace {

struct RawTask {
    QString title;
    QString instruction;
};

// Every entry is read before any is kept, so that a bad entry anywhere
// spoils the whole list.
std::optional<QList<RawTask>> rawTasks(const QString &array) {
    const auto records = StrictJsonRecord::parseList(array.toUtf8());
    if (!records) {
        return std::nullopt;
    }
    QList<RawTask> tasks;
    for (const StrictJsonRecord &record : *records) {
        const auto title = record.requiredString(QStringLiteral("title"));
        const auto instruction = record.requiredString(QStringLiteral("instruction"));
        // Both fields are read before the flag is asked. An intact record means that neither read
        // returned nullopt, which is what allows the dereferences below.
        if (!record.isIntact()) {
            return std::nullopt;
        }
        tasks.append({*title, *instruction});
    }
    return tasks;
}

} // namespace

QString decomposePrompt(const QString &goal) {
    return QStringLiteral("A user gave this goal to an AI coding agent working in a terminal:\n\nGOAL: \"") + goal +
           QStringLiteral("\"\n\n"
                          "Agents work best on ONE focused task at a time, conversationally, not everything in one "
                          "go.\nBreak the goal into an ORDERED list of sequential tasks that will be sent to the agent "
                          "one at a\ntime, each only after the previous one is finished and verified.\n\n"
                          "Rules:\n"
                          "- If the goal holds several distinct items or asks, make one task per item, in a sensible "
                          "dependency order.\n"
                          "- If the goal is genuinely ONE cohesive task, return exactly 1 task. Do not pad or invent "
                          "steps.\n"
                          "- Each task must be independently completable and verifiable (buildable, testable, "
                          "observable).\n"
                          "- The instruction is what gets TYPED to the agent: conversational, self-contained, under "
                          "30 words, like a tech lead assigning one piece of work. It must NOT refer to other tasks "
                          "(\"first\", \"next\", \"then\") or to the overall list.\n"
                          "- Max ") +
           QString::number(kMaxTasks) +
           QStringLiteral(" tasks. Prefer fewer, meaningful chunks over many tiny steps.\n\n"
                          "Respond with ONLY a JSON array, no markdown fences:\n"
                          "[{\"title\":\"short 3-6 word name\",\"instruction\":\"the conversational prompt to "
                          "send\"}]");
}

std::optional<QString> extractJSONArray(const QString &reply) {
    const QString text = ClaudeRunner::unfencedReply(reply);
    const text::CharacterSpans characters(text);
    // Both are positions in characters, not QString indexes, so the span has to be cut with
    // characters.slice().
    qsizetype open = -1;
    qsizetype close = -1;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (open < 0 && characters.is(i, u'[')) {
            open = i;
        }
        // Overwritten at each "]", so the last one wins and brackets nested in the list do not end
        // it early. Prose with brackets of its own can widen the span: "[1] and [2]" is taken
        // whole, is not valid JSON and gives nullopt.
        if (characters.is(i, u']')) {
            close = i;
        }
    }
    // With no "]" at all close stays -1, so the second test covers that case as well as a "]" that
    // comes only before the first "[".
    if (open < 0 || close < open) {
        return std::nullopt;
    }
    const QStringView span = characters.slice(open, close - open + 1);
    if (!json::isWellFormed(span)) {
        return std::nullopt;
    }
    return span.toString();
}

std::optional<Plan> parseTasks(const QString &reply) {
    const auto array = extractJSONArray(reply);
    if (!array) {
        return std::nullopt;
    }
    // Checks the entries, which extractJSONArray() does not: [1, 2] gets through there as valid
    // JSON and fails here. Entries past the cap are checked too, so a malformed tenth one rejects
    // the reply.
    const auto raw = rawTasks(*array);
    if (!raw) {
        return std::nullopt;
    }
    Plan plan;
    for (const RawTask &entry : *raw) {
        const QString instruction = text::trimmedWhitespace(entry.instruction);
        if (instruction.isEmpty()) {
            continue;
        }
        QString title = text::trimmedWhitespace(entry.title);
        if (title.isEmpty()) {
            title = QStringLiteral("Untitled task");
        }
        // The number comes from the tasks kept so far, not from the place in the reply: if the
        // second of three entries is blank, the other two become 1 and 2.
        plan.append({QUuid::createUuid(), static_cast<int>(plan.size()) + 1, title, instruction, Status::pending});
        // Tested after the append, so skipped entries do not use up the cap.
        if (plan.size() == kMaxTasks) {
            break;
        }
    }
    // Reached with an empty list as well as with one whose instructions are all blank; a returned
    // plan therefore has at least one task.
    if (plan.isEmpty()) {
        return std::nullopt;
    }
    return plan;
}

} // namespace korvane::SequentialTaskPlan
