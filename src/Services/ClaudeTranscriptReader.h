#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// Reads Claude Code's transcript files (one JSON object per line) into the
// turns a notebook shows. Static functions only: nothing is kept between
// calls, nothing throws, and a line of the wrong shape is simply left out.
class ClaudeTranscriptReader {
public:
    ClaudeTranscriptReader() = delete;

    // One user prompt with everything the assistant answered to it.
    struct Turn {
        QString prompt;
        QString response;
        int toolCount = 0;

        bool operator==(const Turn &) const = default;
    };

    // The display text of one assistant message and how many tool calls it made.
    struct AssistantText {
        QString text;
        int toolCount = 0;

        bool operator==(const AssistantText &) const = default;
    };

    // The longest prompt a turn shows, in characters (an ellipsis follows a cut).
    static constexpr int kPromptMaxCharacters = 2000;

    // The turns of a whole transcript given as its UTF-8 bytes, in file order.
    // Lines have no length limit; each is decoded as JSON on its own, so a
    // cut or broken line costs only itself.
    static QList<Turn> parseTurns(QByteArrayView transcriptUtf8);

    // The prompt text of a user record: the message's string content, else its
    // text blocks joined by line feeds, else the record's own string `content`.
    static std::optional<QString> userText(const std::optional<QJsonObject> &message,
                                           const QJsonObject &record);

    // The prompt as shown: the goal preambles this application puts in front of
    // the goals it sends are cut off, white space trimmed, and the result cut to
    // `maxChars` characters plus "…".
    static QString cleanPrompt(const QString &text, int maxChars);

    // The text blocks of an assistant message, one line each, with every tool
    // call shown as "• Name(argument)".
    static AssistantText assistantText(const std::optional<QJsonObject> &message);

    // The one argument of a tool call worth showing (a path, a command, a
    // query…), on one line and at most 60 characters; empty when there is none.
    static QString toolSummary(const QJsonValue &input);
};

} // namespace korvane
