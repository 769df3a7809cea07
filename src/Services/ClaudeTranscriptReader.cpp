#include "Services/ClaudeTranscriptReader.h"

#include "Services/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace korvane {

namespace {

// The openings of the prompts the goal engine sends to an agent; a turn shows
// the goal the user gave, not our instructions around it.
const QString kWorkerPreamble = QStringLiteral("Work toward this goal in the current directory:");
const QString kFixPreamble =
    QStringLiteral("Continue working toward this goal in the current directory:");

constexpr int kToolSummaryMaxCharacters = 60;

std::optional<QJsonObject> parseRecord(QByteArrayView line) {
    // fromRawData avoids copying the line; the document keeps its own data.
    const QByteArray raw = QByteArray::fromRawData(line.data(), line.size());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::optional<QJsonObject> messageOf(const QJsonObject &record) {
    const QJsonValue message = record.value(QLatin1String("message"));
    if (!message.isObject()) {
        return std::nullopt;
    }
    return message.toObject();
}

bool isToolResultOnly(const std::optional<QJsonObject> &message) {
    if (!message) {
        return false;
    }
    const QJsonValue content = message->value(QLatin1String("content"));
    if (!content.isArray()) {
        return false;
    }
    const QJsonArray blocks = content.toArray();
    if (blocks.isEmpty()) {
        return false;
    }
    for (const QJsonValue &block : blocks) {
        if (block.toObject().value(QLatin1String("type")).toString() != QLatin1String("tool_result")) {
            return false;
        }
    }
    return true;
}

QString afterFirst(const QString &text, const QString &marker) {
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? text : text.mid(at + marker.size());
}

// The prompt being answered, the answers so far and the finished turns.
class TurnCollector {
public:
    void openTurn(QString prompt) {
        finishTurn();
        prompt_ = std::move(prompt);
    }

    void addAnswer(const ClaudeTranscriptReader::AssistantText &answer) {
        if (!answer.text.isEmpty()) {
            pendingTexts_.append(answer.text);
        }
        pendingTools_ += answer.toolCount;
    }

    // Output before the first prompt stays pending and joins the first turn.
    void finishTurn() {
        if (!prompt_) {
            return;
        }
        turns_.append({*prompt_, text::trimmedWhitespace(pendingTexts_.join(QLatin1Char('\n'))),
                       pendingTools_});
        prompt_.reset();
        pendingTexts_.clear();
        pendingTools_ = 0;
    }

    QList<ClaudeTranscriptReader::Turn> takeTurns() {
        finishTurn();
        return std::move(turns_);
    }

private:
    QList<ClaudeTranscriptReader::Turn> turns_;
    std::optional<QString> prompt_;
    QStringList pendingTexts_;
    int pendingTools_ = 0;
};

} // namespace

QList<ClaudeTranscriptReader::Turn> ClaudeTranscriptReader::parseTurns(QByteArrayView transcriptUtf8) {
    TurnCollector collector;
    qsizetype start = 0;
    while (start < transcriptUtf8.size()) {
        qsizetype end = transcriptUtf8.indexOf('\n', start);
        if (end < 0) {
            end = transcriptUtf8.size();
        }
        const QByteArrayView line = transcriptUtf8.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty()) {
            continue;
        }
        const std::optional<QJsonObject> record = parseRecord(line);
        if (!record) {
            continue;
        }
        const QJsonValue type = record->value(QLatin1String("type"));
        const std::optional<QJsonObject> message = messageOf(*record);
        if (type == QLatin1String("user")) {
            const std::optional<QString> text = userText(message, *record);
            if (!text || text->isEmpty() || isToolResultOnly(message)) {
                continue;
            }
            collector.openTurn(cleanPrompt(*text, kPromptMaxCharacters));
        } else if (type == QLatin1String("assistant")) {
            collector.addAnswer(assistantText(message));
        }
    }
    return collector.takeTurns();
}

std::optional<QString> ClaudeTranscriptReader::userText(const std::optional<QJsonObject> &message,
                                                        const QJsonObject &record) {
    if (message) {
        const QJsonValue content = message->value(QLatin1String("content"));
        if (content.isString()) {
            return content.toString();
        }
        if (content.isArray()) {
            QStringList texts;
            for (const QJsonValue &blockValue : content.toArray()) {
                const QJsonObject block = blockValue.toObject();
                const QJsonValue blockText = block.value(QLatin1String("text"));
                if (block.value(QLatin1String("type")) == QLatin1String("text") && blockText.isString()) {
                    texts.append(blockText.toString());
                }
            }
            if (!texts.isEmpty()) {
                return texts.join(QLatin1Char('\n'));
            }
        }
    }
    const QJsonValue topContent = record.value(QLatin1String("content"));
    if (topContent.isString()) {
        return topContent.toString();
    }
    return std::nullopt;
}

QString ClaudeTranscriptReader::cleanPrompt(const QString &text, int maxChars) {
    QString prompt = text::prefixCharacters(text, maxChars * 2);
    prompt = afterFirst(prompt, kWorkerPreamble);
    prompt = afterFirst(prompt, kFixPreamble);
    prompt = text::trimmedWhitespace(prompt);
    if (text::characterCount(prompt) > maxChars) {
        return text::prefixCharacters(prompt, maxChars) + QChar(0x2026);
    }
    return prompt;
}

ClaudeTranscriptReader::AssistantText
ClaudeTranscriptReader::assistantText(const std::optional<QJsonObject> &message) {
    if (!message) {
        return {};
    }
    const QJsonValue content = message->value(QLatin1String("content"));
    if (content.isString()) {
        return {content.toString(), 0};
    }
    if (!content.isArray()) {
        return {};
    }
    QStringList lines;
    int toolCount = 0;
    for (const QJsonValue &blockValue : content.toArray()) {
        const QJsonObject block = blockValue.toObject();
        const QJsonValue type = block.value(QLatin1String("type"));
        if (type == QLatin1String("text")) {
            const QString blockText = block.value(QLatin1String("text")).toString();
            if (!blockText.isEmpty()) {
                lines.append(blockText);
            }
        } else if (type == QLatin1String("tool_use")) {
            ++toolCount;
            const QJsonValue name = block.value(QLatin1String("name"));
            lines.append(QStringLiteral("\u2022 ")
                         + (name.isString() ? name.toString() : QStringLiteral("tool"))
                         + QLatin1Char('(') + toolSummary(block.value(QLatin1String("input")))
                         + QLatin1Char(')'));
        }
    }
    return {lines.join(QLatin1Char('\n')), toolCount};
}

QString ClaudeTranscriptReader::toolSummary(const QJsonValue &input) {
    if (!input.isObject()) {
        return {};
    }
    static const QLatin1String kKeys[] = {
        QLatin1String("file_path"), QLatin1String("path"),  QLatin1String("command"),
        QLatin1String("pattern"),   QLatin1String("query"), QLatin1String("url"),
        QLatin1String("description")};
    const QJsonObject arguments = input.toObject();
    for (const QLatin1String key : kKeys) {
        QString value = arguments.value(key).toString();
        if (!value.isEmpty()) {
            return text::prefixCharacters(value.replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                          kToolSummaryMaxCharacters);
        }
    }
    return {};
}

} // namespace korvane
