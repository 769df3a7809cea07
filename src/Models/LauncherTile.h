#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace korvane {

// A one-click starter of the sidebar: a command line (usually an agent tool
// with its flags) with a label, an icon and a tint. The label is also the
// title of the terminal that runs it.
struct LauncherTile {
    QUuid id;
    QString label;
    // Name of a symbol image.
    QString icon;
    // Typed into the terminal; may be empty (the tile then only titles it).
    QString command;
    // A colour name the sidebar maps to a colour.
    QString tint;

    bool operator==(const LauncherTile &) const = default;

    // Claude, Codex and Gemini; the ids are made once per process.
    static const QList<LauncherTile> &defaults();

    // The command that continues the tool's last conversation: "claude
    // --resume" followed by the rest of a `claude` command, "codex resume"
    // for any `codex` command; nothing for other programs (a path to claude
    // included) or an empty command.
    std::optional<QString> resumeCommand() const;

    QJsonObject toJson() const;
    // All five keys are required with their types and a well-formed id.
    static std::optional<LauncherTile> fromJson(const QJsonObject &object);
};

} // namespace korvane
