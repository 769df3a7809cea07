// Reading what an agent tool answered: the JSON result envelope of a headless
// run, and the JSON object inside a model's free-form reply.
#include "Services/ClaudeRunner.h"

#include "Services/CharacterSpans.h"
#include "Services/JsonSupport.h"
#include "Services/StrictJsonRecord.h"

#include <cmath>

namespace korvane {

namespace {

constexpr qsizetype kMaxExaminedCharacters = 262'144;
// Each opening brace tried may be followed to the end of the text, so together the two limits hold
// brace matching to about 64 × 262,144 = 16,777,216 steps.
constexpr int kMaxCandidates = 64;

// The index of the '}' that closes the '{' at `start`, counting braces
// outside JSON strings only; nothing when the text ends first.
std::optional<qsizetype> balancedSpan(const text::CharacterSpans &characters, qsizetype start) {
    // The brace at `start` raises the depth to 1 in the first step, so 0 is reached only at its
    // partner. For {"a":"}"} the brace at index 6 lies in a string and is passed over, and the
    // result is 8.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < characters.size(); ++i) {
        if (inString) {
            // A backslash shields just the one character after it: \" leaves the string open,
            // while in \\" the second backslash is used up and the quote closes it.
            if (escaped) {
                escaped = false;
            } else if (characters.is(i, u'\\')) {
                escaped = true;
            } else if (characters.is(i, u'"')) {
                inString = false;
            }
            continue;
        }
        if (characters.is(i, u'"')) {
            inString = true;
        } else if (characters.is(i, u'{')) {
            ++depth;
        } else if (characters.is(i, u'}')) {
            --depth;
            if (depth == 0) {
                return i;
            }
        }
    }
    return std::nullopt;
}

qint64 positiveOrZero(const std::optional<qint64> &count) {
    return count && *count > 0 ? *count : 0;
}

} // namespace

QString ClaudeRunner::unfencedReply(const QString &reply) {
    QString text = text::firstCharacters(reply, kMaxExaminedCharacters).toString();
    // The longer fence has to go first: removing the bare backticks before it would leave the word
    // "json" in the text.
    text.remove(QStringLiteral("```json"));
    text.remove(QStringLiteral("```"));
    return text;
}

std::optional<QString> ClaudeRunner::extractJSON(const QString &reply) {
    const QString text = unfencedReply(reply);
    const text::CharacterSpans characters(text);
    int tried = 0;
    for (qsizetype i = 0; i < characters.size() && tried < kMaxCandidates; ++i) {
        if (!characters.is(i, u'{')) {
            continue;
        }
        // Counted before the brace is matched, so an unclosed one uses up a try too. After a
        // failure the scan goes on at the next character, not past the span, so in {x {"a":1}} the
        // outer braces are rejected and {"a":1} is still found.
        ++tried;
        if (const auto close = balancedSpan(characters, i)) {
            const QStringView span = characters.slice(i, *close - i + 1);
            if (json::isWellFormed(span)) {
                return span.toString();
            }
        }
    }
    return std::nullopt;
}

ClaudeRunner::Unwrapped ClaudeRunner::unwrapJSONResult(const std::optional<QString> &text) {
    if (!text) {
        return {};
    }
    const auto envelope = StrictJsonRecord::parse(text->toUtf8());
    if (!envelope) {
        return {text, std::nullopt};
    }
    const auto type = envelope->string(QStringLiteral("type"));
    const auto result = envelope->string(QStringLiteral("result"));
    const auto cost = envelope->number(QStringLiteral("total_cost_usd"));
    const auto usage = envelope->record(QStringLiteral("usage"));
    std::optional<qint64> input, output, cacheRead, cacheCreation;
    if (usage) {
        input = usage->integer(QStringLiteral("input_tokens"));
        output = usage->integer(QStringLiteral("output_tokens"));
        cacheRead = usage->integer(QStringLiteral("cache_read_input_tokens"));
        cacheCreation = usage->integer(QStringLiteral("cache_creation_input_tokens"));
    }
    // Asked only after the fields above have been read. If the answer is no, all of them are
    // dropped and the text goes back as it came.
    if (!envelope->isIntact()) {
        return {text, std::nullopt};
    }
    // A model may itself answer with a JSON object. Without the type "result", a usage record or a
    // cost, it is taken for such a reply and kept whole.
    if (type != QStringLiteral("result") && !usage && !cost) {
        return {text, std::nullopt};
    }
    BrainUsage reported;
    reported.inputTokens = positiveOrZero(input);
    reported.outputTokens = positiveOrZero(output);
    reported.cacheReadTokens = positiveOrZero(cacheRead);
    reported.cacheCreationTokens = positiveOrZero(cacheCreation);
    // A missing, negative or non-finite cost is reported as 0, as missing and negative token
    // counts are.
    reported.costUSD = cost && std::isfinite(*cost) && *cost >= 0 ? *cost : 0.0;
    // An envelope without a "result" string gives no text but keeps its usage, so execute() can
    // log what the call consumed though it returns no reply.
    return {result, reported};
}

} // namespace korvane
