#pragma once

#include "Services/ClaudeSession.h"

#include <QByteArrayView>
#include <QFileInfoList>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace korvane {

// Where Claude Code keeps its session transcripts and how they are named:
// one file per session, "<session id>.jsonl", in a folder per working
// directory under the transcript root. The scan lists past sessions from the
// heads of the newest transcripts.
class ClaudeSessionScanner {
public:
    ClaudeSessionScanner() = delete;

    // ".claude/projects" in the user's home folder, as of the call.
    static QString transcriptRoot();

    // A transcript line longer than this, in bytes, is skipped unread.
    static constexpr qsizetype kMaxRecordBytes = 262'144;

    // The folder name under the root for a working directory: its path with
    // every "/" and then every "." replaced by "-". Nothing is trimmed or
    // resolved, so a trailing "/" gives a key ending in "-".
    static QString projectKey(QStringView workingDirectory);

    // The folder under the root that holds a working directory's transcripts.
    static QString projectFolder(const QString &root, QStringView workingDirectory);

    // Whether a file name stem can be a session id: a UUID in its 36-character
    // hyphenated form, either letter case.
    static bool isSessionID(QStringView text);

    // The opening of the prompts the goal engine sends to an agent; summaries
    // and notebook turns show the goal that follows it.
    static QString goalPreamble();

    // One transcript line decoded as a record; nothing when it is not JSON
    // or its top level is not an object.
    static std::optional<QJsonObject> parseRecord(QByteArrayView line);

    // What the beginning of a transcript tells about its session.
    struct Head {
        std::optional<QString> cwd;
        QString summary;
        int messageCount = 0;
        QString searchText;

        bool operator==(const Head &) const = default;
    };

    // The newest transcripts under the root, at most 200, newest first. Only
    // the head of each file is read; a file that is not a usable transcript
    // is left out, and older files are never opened.
    static QList<ClaudeSession> scan(const QString &root);
    // The session of one transcript file, or nothing when it is not usable.
    static std::optional<ClaudeSession> parseFile(const QString &path);
    // The UUID-named ".jsonl" files of a project folder, in listing order.
    static QFileInfoList transcriptFiles(const QString &projectFolder);
    // Hands each of those files to `visit` as the folder is listed, holding
    // no listing of the folder: a folder may hold 100,000 of them.
    static void forEachTranscriptFile(const QString &projectFolder,
                                      const std::function<void(const QFileInfo &)> &visit);
    // The first `maxBytes` of a file, extended in steps of `maxBytes` while no
    // line feed has been seen, never beyond `hardCap`; decoded as UTF-8 with
    // invalid sequences replaced. Nothing for a missing or empty file.
    static std::optional<QString> readHead(const QString &path, qint64 maxBytes, qint64 hardCap);
    // The directory, first prompt, message count and search text of a head.
    // Records over 256 KiB, or that are not JSON objects, are skipped; the
    // last record of a head is often cut and skipped that way.
    static Head parseHead(const QString &head);
    // The user text of a record: the message's string content, else its
    // first text block; the record's own `content` only without a message.
    static std::optional<QString> firstUserText(const QJsonObject &record);
    // A prompt as one line of at most `maxChars` characters plus "…", with
    // the goal preamble this application sends and enclosing quotes removed.
    static QString cleanSummary(const QString &text, int maxChars);
    // Every run of spaces becomes one space.
    static QString collapseSpaces(QString text);
};

} // namespace korvane
