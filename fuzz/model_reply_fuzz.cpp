#include "FuzzChunks.h"

#include "Services/ClaudeRunner.h"
#include "Services/StrictJsonRecord.h"

using namespace korvane;

// A model's reply as the agent tool prints it: the result envelope, the JSON
// object found in its text, and that object read as a strict record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString reply = fuzz::wholeText(data, size);
    const ClaudeRunner::Unwrapped unwrapped = ClaudeRunner::unwrapJSONResult(reply);
    for (const QString &text : {reply, unwrapped.text.value_or(QString())}) {
        ClaudeRunner::extractJSON(text);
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
