#include "FuzzChunks.h"

#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"
#include "Services/StrictJsonRecord.h"
#include "Services/TaskDecomposition.h"

#include <algorithm>
#include <cstdlib>

using namespace korvane;

// A model's reply as the agent tool prints it: the result envelope, the JSON
// object found in its text, that object read as a strict record and as the
// goal engine's replies (questions, plans, per-terminal instructions,
// self-test verdicts, coaching, and the check command and done condition,
// whose results are typed or run), a task list, and summary bullets.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString reply = fuzz::wholeText(data, size);
    const ClaudeRunner::Unwrapped unwrapped = ClaudeRunner::unwrapJSONResult(reply);
    for (const QString &text : {reply, unwrapped.text.value_or(QString())}) {
        if (const auto object = ClaudeRunner::extractJSON(text)) {
            GoalEngine::parseSupervision(*object);
            GoalEngine::parseGrade(*object);
        }
        GoalEngine::parseClarifyingQuestions(text);
        GoalEngine::parseProjectPlan(text);
        GoalEngine::parseSplitInstructions(text, {1, 2, 3, 4});
        GoalEngine::parseSelfTest(text);
        GoalEngine::parseCoaching(text);
        GoalEngine::parseTreeCoaching(text);
        if (const auto command = GoalEngine::sanitizeVerifyCommand(text, 200)) {
            // It is run: it starts with a known tool and holds no control
            // character.
            if (!GoalEngine::allowedVerifyBinaries().contains(command->section(u' ', 0, 0)) ||
                std::any_of(command->begin(), command->end(),
                            [](QChar c) { return c.category() == QChar::Other_Control; })) {
                std::abort();
            }
        }
        GoalEngine::sanitizeDoneWhen(text, 200);
        SequentialTaskPlan::parseTasks(text);
        GoalEngine::summaryBullets(text, 6);
    }
    if (const auto record = StrictJsonRecord::parse(QByteArrayView(data, static_cast<qsizetype>(size)))) {
        record->integer(QStringLiteral("count"));
        record->boolean(QStringLiteral("done"));
        record->array(QStringLiteral("steps"));
        if (const auto inner = record->record(QStringLiteral("detail"))) {
            inner->number(QStringLiteral("score"));
        }
        record->string(QStringLiteral("action"));
    }
    return 0;
}
