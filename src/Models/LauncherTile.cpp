/*
 * Supplies the starting tiles, converts tiles to and from JSON, and derives from a tile's launch
 * command the one that resumes its tool. Reading needs all five fields, so a partial object gives
 * no tile. Resuming splits the command at its first space, looks the program up among the known
 * tools and, where the tool allows it, puts the resume option ahead of the remaining options.
 */
#include "Models/LauncherTile.h"

#include "Services/CLIProvider.h"
#include "Services/JsonSupport.h"
#include "Services/Text.h"

namespace korvane {

const QList<LauncherTile> &LauncherTile::defaults() {
    // Built once on first use, so the random ids are drawn a single time and repeated calls give
    // tiles with the same ids until the process ends.
    static const QList<LauncherTile> list = [] {
        const auto make = [](const char *label, const char *icon, const char *command, const char *tint) {
            return LauncherTile{QUuid::createUuid(), QString::fromUtf8(label), QString::fromUtf8(icon),
                                QString::fromUtf8(command), QString::fromUtf8(tint)};
        };
        return QList<LauncherTile>{
            make("Claude", "sparkles", "claude --dangerously-skip-permissions", "orange"),
            make("Codex", "chevron.left.forwardslash.chevron.right", "codex --dangerously-bypass-approvals-and-sandbox",
                 "green"),
            make("Gemini", "diamond", "gemini --yolo", "blue"),
        };
    }();
    return list;
}

std::optional<LauncherTile> LauncherTile::fromJson(const QJsonObject &object) {
    const std::optional<QUuid> id = json::uuidField(object, QStringLiteral("id"));
    const std::optional<QString> label = json::stringField(object, QStringLiteral("label"));
    const std::optional<QString> icon = json::stringField(object, QStringLiteral("icon"));
    const std::optional<QString> command = json::stringField(object, QStringLiteral("command"));
    const std::optional<QString> tint = json::stringField(object, QStringLiteral("tint"));
    if (!id || !label || !icon || !command || !tint) {
        return std::nullopt;
    }
    return LauncherTile{*id, *label, *icon, *command, *tint};
}

QJsonObject LauncherTile::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), json::uuidText(id)}, {QStringLiteral("label"), label}, {QStringLiteral("icon"), icon},
        {QStringLiteral("command"), command},       {QStringLiteral("tint"), tint},
    };
}

std::optional<QString> LauncherTile::resumeCommand() const {
    const QString trimmed = text::trimmedSpacesAndTabs(command);
    // A blank command names no program, so there is nothing to resume.
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // For "tool --a --b" the program is "tool" and the rest "--a --b". Only a space splits, so a
    // tab right after the program would become part of the name that is looked up.
    const qsizetype space = trimmed.indexOf(u' ');
    const QString program = space < 0 ? trimmed : trimmed.left(space);
    const QString rest = space < 0 ? QString() : trimmed.mid(space + 1);
    const CLIProvider *tool = CLIProvider::byBinary(program);
    // A tool that resumes only by a position in its own list has no command
    // that reopens the tile's conversation.
    if (tool == nullptr || !tool->resume || !tool->resume->acceptsStableID) {
        return std::nullopt;
    }
    // The name comes from the tool's own entry, not from the word in the tile's command.
    const QString resume = tool->binary + u' ' + tool->resume->token;
    // Options belong to the tool and follow the resume option; a
    // subcommand takes none of the launch's.
    if (tool->resume->form == CLIProvider::ResumeStyle::Form::Subcommand || rest.isEmpty()) {
        return resume;
    }
    // If "tool" resumes with an option "-r", the command "tool --a --b" becomes "tool -r --a --b".
    return resume + u' ' + rest;
    return std::nullopt;
}

} // namespace korvane
