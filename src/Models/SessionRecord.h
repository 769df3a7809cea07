#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace korvane {

// A recently used terminal session, remembered so the user can reopen it:
// its title, the directory it worked in and the command that started its
// program.
struct SessionRecord {
    QUuid id;
    // The session's stored title (not the program title shown for it).
    QString title;
    QString workingDir;
    std::optional<QString> launchCommand;
    QDateTime lastActive;

    bool operator==(const SessionRecord &) const = default;

    // A plain shell that still carries its default "Terminal N" title and
    // never launched anything: not worth remembering.
    bool isUnnamedPlainShell() const;

    // A short form of a directory for lists: its last two components joined
    // by a slash ("work/app" for "/Users/me/work/app"), the one component
    // when there is only one, the text itself when it has none ("/", "").
    static QString dirTail(const QString &path);

    // `launchCommand` is left out when there is none.
    QJsonObject toJson() const;
    // `id`, `title`, `workingDir` and `lastActive` are required with their
    // types; `launchCommand` may be missing or null.
    static std::optional<SessionRecord> fromJson(const QJsonObject &object);
};

} // namespace korvane
