#include "FuzzChunks.h"

#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"
#include "Services/StrictJsonRecord.h"
#include "Services/TaskDecomposition.h"

using namespace korvane;

// A model's reply as the agent tool prints it: the result envelope, the JSON
// object found in its text, that object read as a strict record and as the
// goal engine's replies, a task list, and summary bullets.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString reply = fuzz::wholeText(data, size);
    const ClaudeRunner::Unwrapped unwrapped = ClaudeRunner::unwrapJSONResult(reply);
    for (const QString &text : {reply, unwrapped.text.value_or(QString())}) {
        if (const auto object = ClaudeRunner::extractJSON(text)) {
            GoalEngine::parseSupervision(*object);
            GoalEngine::parseGrade(*object);
        }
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
