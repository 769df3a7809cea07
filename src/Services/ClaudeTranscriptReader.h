#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QIODevice>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace korvane {

// Reads Claude Code's transcript files (one JSON object per line) into the
// turns a notebook shows, and finds the agent session running under a
// terminal's shell. Static functions only: nothing is kept between calls,
// nothing throws, and a line, file or process of the wrong shape is left out.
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

    // The same turns read from an open transcript as it streams by, never
    // holding more than one line: a line longer than
    // ClaudeSessionScanner::kMaxRecordBytes is skipped unread.
    static QList<Turn> readTurns(QIODevice &transcript);

    // The prompt text of a user record: the message's string content, else its
    // text blocks joined by line feeds, else the record's own string `content`.
    static std::optional<QString> userText(const std::optional<QJsonObject> &message, const QJsonObject &record);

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

    // ---- Location of a directory's transcript ----

    // The transcript to show for a working directory: the given session's file
    // when it exists, otherwise the newest ".jsonl" file of the directory's
    // project folder. A session id that is not a well-formed UUID names no
    // file (it could otherwise point outside the project folder).
    static std::optional<QString> transcriptURL(const QString &cwd, const std::optional<QString> &sessionId,
                                                const QString &root);

    // ---- The agent running under a terminal's shell ----

    // The command names of the catalogued agent tools' processes, as the
    // catalogue gives them.
    static const QStringList agentBinaryNames;

    // What is known of the Claude Code process under a shell.
    struct RunningSession {
        std::optional<QString> id;
        std::optional<QString> cwd;

        bool operator==(const RunningSession &) const = default;
    };

    // A transcript of a project folder with its modification date.
    struct TranscriptCandidate {
        QString id;
        QDateTime modified;

        bool operator==(const TranscriptCandidate &) const = default;
    };

    // One transcript file with the dates the running-session choice compares.
    struct TranscriptDates {
        QString id;
        QDateTime created;  // invalid when the file system does not record it
        QDateTime modified; // invalid when unreadable

        bool operator==(const TranscriptDates &) const = default;
    };

    // Nothing when no Claude Code process descends from the shell (in
    // `group`, when given); else its session (from a resume argument, else
    // the transcript created nearest its start) and its working directory, as
    // far as they can be found.
    static std::optional<RunningSession> runningClaudeSession(pid_t shellPID, const QString &root,
                                                              std::optional<pid_t> group = std::nullopt);
    // The session and working directory of the Claude Code process `claude`,
    // found as runningClaudeSession finds them.
    static RunningSession sessionOfClaude(pid_t claude, const QString &root);
    // `pid` itself when it now runs one of `names` (a shell that replaced
    // itself with the agent), else the first process descending from it (at
    // most 40 generations down) whose command is one of `names` and, when `group` is given, that belongs
    // to that process group; an agent run by node is recognised by the script
    // it runs.
    static std::optional<pid_t> descendantPID(pid_t pid, const QStringList &names,
                                              std::optional<pid_t> group = std::nullopt);
    // Which of `names` the process `pid` runs, as descendantPID tells it;
    // nothing when none, or when the process is gone.
    static std::optional<QString> commandNameOf(pid_t pid, const QStringList &names);
    // The working directory of the Claude Code process under a shell.
    static std::optional<QString> claudeCwd(pid_t shellPID);
    // The session id resumed by a command line ("--resume", "-r" or "resume"
    // followed by a UUID), as written.
    static std::optional<QString> resumeIDInArgs(const QStringList &arguments);
    // The transcripts of a directory's project folder, in listing order.
    static QList<TranscriptCandidate> transcripts(const QString &cwd, const QString &root);
    // The newest unclaimed transcript changed no earlier than `slackSeconds`
    // before the agent started; the earlier candidate wins a tie.
    static std::optional<QString> attributeSessionID(const QList<TranscriptCandidate> &candidates,
                                                     const QDateTime &startedAt, const QSet<QString> &claimed,
                                                     double slackSeconds);
    // Which transcript a running agent writes: the one created nearest its
    // start when the start and creation dates are known, else the one changed
    // last; the first listed wins a tie.
    static std::optional<QString> pickRunningTranscript(const QList<TranscriptDates> &files,
                                                        const std::optional<QDateTime> &agentStart);

private:
    class TurnCollector;
    // One transcript line: a prompt opens a turn, an answer joins it.
    static void takeLine(TurnCollector &collector, QByteArrayView line);
};

} // namespace korvane
