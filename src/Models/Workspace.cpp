/*
 * Carries saved terminal layouts to and from JSON, repairs them and decides what reopening each
 * terminal starts. Reading is strict about missing or mistyped fields but lenient about ranges:
 * fromJson() lets slightly out-of-range numbers through, and sanitized() has to follow to bring
 * them in. resolvingSessionIDs() fills in missing conversation ids, on which restoreAction() bases
 * its choice between resuming, relaunching and a plain shell. restoreSummary() counts those same
 * choices, so its line matches them. The functions return new values and leave the workspace they
 * are given unchanged.
 */
#include "Models/Workspace.h"

#include "Services/ClaudeSessionScanner.h"
#include "Services/JsonSupport.h"
#include "Services/Text.h"

#include <QDir>
#include <QUrl>

#include <algorithm>

namespace korvane {

namespace {

bool isBlankField(const QString &text) {
    return text::trimmedWhitespace(text).isEmpty();
}

// Optional text fields: missing or null reads as nothing, another type
// spoils the record.
bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

// The noun brings its own leading space: 2 with " conversation" gives "2 conversations", 1 gives
// "1 conversation". Without `plural` the noun stays as it is for any count.
QString countedNoun(int count, const char *noun, bool plural) {
    QString part = QString::number(count) + QString::fromLatin1(noun);
    if (plural && count != 1) {
        part += u's';
    }
    return part;
}

} // namespace

Workspace Workspace::sanitized() const {
    Workspace clean = *this;
    if (isBlankField(clean.name)) {
        clean.name = QStringLiteral("Untitled workspace");
    }
    QList<TerminalSnapshot> kept;
    for (const TerminalSnapshot &snapshot : terminals) {
        // The limit counts kept snapshots, so one without a directory does not use up a place.
        if (isBlankField(snapshot.workingDir) || kept.size() >= kMaxTerminals) {
            continue;
        }
        TerminalSnapshot copy = snapshot;
        if (copy.launchCommand) {
            const QString command = text::trimmedWhitespace(*copy.launchCommand);
            // Tool and command go together; restoreAction() then finds no command and opens a
            // plain shell.
            if (command == u"cd" || command.startsWith(QStringLiteral("cd "))) {
                copy.launchCommand.reset();
                copy.providerID.reset();
            }
        }
        kept.append(copy);
    }
    clean.terminals = kept;
    clean.layoutRows = std::clamp(clean.layoutRows, 1, 4);
    clean.layoutCols = std::clamp(clean.layoutCols, 1, 4);
    // Tested against the shortened list: when ten terminals become eight, an index of 8 or 9 is
    // dropped.
    if (clean.activeIndex && (*clean.activeIndex < 0 || *clean.activeIndex >= clean.terminals.size())) {
        clean.activeIndex.reset();
    }
    return clean;
}

QString Workspace::canonicalDir(const QString &directory) {
    QString path = text::trimmedWhitespace(directory);
    if (path.startsWith(QStringLiteral("file://"))) {
        const QUrl url(path, QUrl::StrictMode);
        if (url.isValid()) {
            path = url.path();
        }
    }
    if (path == u"~" || path.startsWith(QStringLiteral("~/"))) {
        // mid(1) keeps the slash after the tilde; a form such as "~name" is not expanded.
        path = QDir::homePath() + path.mid(1);
    }
    while (path.size() >= 2 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

Workspace Workspace::resolvingSessionIDs(const Workspace &workspace, const QList<ClaudeSession> &claudeSessions) {
    // The limit is inclusive: for a save at 12:00:00, a conversation last active at 12:01:00 still
    // counts.
    const QDateTime latest = workspace.savedAt.addMSecs(qint64(kResolveSlackSeconds * 1000));
    QList<ClaudeSession> candidates;
    for (const ClaudeSession &session : claudeSessions) {
        if (session.lastActive <= latest) {
            candidates.append(session);
        }
    }
    // Newest first, so the first directory match below is the newest one.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ClaudeSession &a, const ClaudeSession &b) { return a.lastActive > b.lastActive; });

    Workspace resolved = workspace;
    for (TerminalSnapshot &snapshot : resolved.terminals) {
        if (snapshot.providerID != u"claude" || snapshot.cliSessionID) {
            continue;
        }
        const QString directory = canonicalDir(snapshot.workingDir);
        const auto match = std::find_if(candidates.begin(), candidates.end(), [&](const ClaudeSession &candidate) {
            return canonicalDir(candidate.cwd) == directory;
        });
        if (match != candidates.end()) {
            snapshot.cliSessionID = match->id;
            // Taken out so that a second snapshot of the same directory gets the next newest
            // conversation. Snapshots choose in list order.
            candidates.erase(match);
        }
    }
    return resolved;
}

std::optional<CLIProvider> Workspace::catalogueTool(const std::optional<QString> &providerID) {
    if (!providerID) {
        return std::nullopt;
    }
    return CLIProvider::byID(*providerID);
}

// A blank command decides first, whatever the tool or conversation id. After that, each obstacle
// to resuming falls back to the saved command with its own reason.
Workspace::RestoreAction Workspace::restoreAction(const TerminalSnapshot &snapshot,
                                                  const std::optional<CLIProvider> &provider) {
    const QString command = snapshot.launchCommand ? text::trimmedWhitespace(*snapshot.launchCommand) : QString();
    if (command.isEmpty()) {
        return OpenShell{};
    }
    if (!provider) {
        return Relaunch{command, QStringLiteral("CLI no longer available")};
    }
    if (!provider->resume) {
        return Relaunch{command, provider->name + QStringLiteral(" has no id-based resume")};
    }
    if (!provider->resume->acceptsStableID) {
        return Relaunch{command, provider->name + QStringLiteral(" resumes by index, not a stable id")};
    }
    // The id is typed into a shell: only a well-formed session id is.
    const QString id = snapshot.cliSessionID ? text::trimmedWhitespace(*snapshot.cliSessionID) : QString();
    const std::optional<QString> resume =
        ClaudeSessionScanner::isSessionID(id) ? provider->resume->command(provider->binary, id) : std::nullopt;
    // Covers both an id that was refused and a tool that built no command for it.
    if (!resume) {
        return Relaunch{command, QStringLiteral("no session id was captured")};
    }
    return ResumeConversation{*resume, snapshot.workingDir};
}

QString Workspace::restoreSummary(const Workspace &workspace, const ProviderLookup &providerFor) {
    int resumed = 0;
    int relaunched = 0;
    int shells = 0;
    for (const TerminalSnapshot &snapshot : workspace.terminals) {
        const RestoreAction action = restoreAction(snapshot, providerFor(snapshot.providerID));
        if (std::holds_alternative<ResumeConversation>(action)) {
            ++resumed;
        } else if (std::holds_alternative<Relaunch>(action)) {
            ++relaunched;
        } else {
            ++shells;
        }
    }
    // Kinds with a zero count are left out: no conversations, one relaunch and two shells read "1
    // relaunched (fresh), 2 shells".
    QStringList parts;
    if (resumed > 0) {
        parts.append(countedNoun(resumed, " conversation", true) + QStringLiteral(" resumed"));
    }
    if (relaunched > 0) {
        parts.append(countedNoun(relaunched, " relaunched (fresh)", false));
    }
    if (shells > 0) {
        parts.append(countedNoun(shells, " shell", true));
    }
    return parts.isEmpty() ? QStringLiteral("nothing to restore") : parts.join(QStringLiteral(", "));
}

QJsonObject Workspace::TerminalSnapshot::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("title"), title},
        {QStringLiteral("workingDir"), workingDir},
    };
    json::insertIfPresent(object, QStringLiteral("launchCommand"), launchCommand);
    json::insertIfPresent(object, QStringLiteral("providerID"), providerID);
    json::insertIfPresent(object, QStringLiteral("cliSessionID"), cliSessionID);
    json::insertIfPresent(object, QStringLiteral("roleLabel"), roleLabel);
    return object;
}

std::optional<Workspace::TerminalSnapshot> Workspace::TerminalSnapshot::fromJson(const QJsonObject &object) {
    const std::optional<QUuid> id = json::uuidField(object, QStringLiteral("id"));
    const std::optional<QString> title = json::stringField(object, QStringLiteral("title"));
    const std::optional<QString> workingDir = json::stringField(object, QStringLiteral("workingDir"));
    if (!id || !title || !workingDir) {
        return std::nullopt;
    }
    // Filled by position, so the order must follow the fields of TerminalSnapshot; the four empty
    // ones are read next.
    TerminalSnapshot snapshot{*id, *title, *workingDir, {}, {}, {}, {}};
    // A launchCommand of 5 rejects the whole snapshot, while null or a missing key leaves the
    // field empty.
    if (!readOptionalString(object, QStringLiteral("launchCommand"), snapshot.launchCommand) ||
        !readOptionalString(object, QStringLiteral("providerID"), snapshot.providerID) ||
        !readOptionalString(object, QStringLiteral("cliSessionID"), snapshot.cliSessionID) ||
        !readOptionalString(object, QStringLiteral("roleLabel"), snapshot.roleLabel)) {
        return std::nullopt;
    }
    return snapshot;
}

QJsonObject Workspace::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("savedAt"), json::referenceSeconds(savedAt)},
        {QStringLiteral("terminals"), json::recordArray(terminals)},
        {QStringLiteral("layoutRows"), layoutRows},
        {QStringLiteral("layoutCols"), layoutCols},
    };
    json::insertIfPresent(object, QStringLiteral("activeIndex"), activeIndex);
    return object;
}

std::optional<Workspace> Workspace::fromJson(const QJsonObject &object) {
    const std::optional<QUuid> id = json::uuidField(object, QStringLiteral("id"));
    const std::optional<QString> name = json::stringField(object, QStringLiteral("name"));
    const std::optional<QDateTime> savedAt = json::dateField(object, QStringLiteral("savedAt"));
    const std::optional<QList<TerminalSnapshot>> terminals =
        json::wholeRecordList<TerminalSnapshot>(object.value(QStringLiteral("terminals")));
    const std::optional<qint64> rows = json::integerField(object, QStringLiteral("layoutRows"));
    const std::optional<qint64> cols = json::integerField(object, QStringLiteral("layoutCols"));
    if (!id || !name || !savedAt || !terminals || !rows || !cols) {
        return std::nullopt;
    }
    std::optional<int> activeIndex;
    const QJsonValue active = object.value(QStringLiteral("activeIndex"));
    if (!active.isUndefined() && !active.isNull()) {
        const std::optional<qint64> index = json::integerField(object, QStringLiteral("activeIndex"));
        if (!index) {
            return std::nullopt;
        }
        // Clamped before narrowing, so a huge number cannot wrap into a valid index: 5000000000
        // becomes 8, which sanitized() drops because at most eight terminals remain.
        activeIndex = int(std::clamp<qint64>(*index, -1, kMaxTerminals));
    }
    // The bounds lie just outside the valid 1 to 4, which makes the narrowing harmless: 9 becomes
    // 5 here and 4 in sanitized().
    const auto clampedSide = [](qint64 side) { return int(std::clamp<qint64>(side, -1, 5)); };
    return Workspace{*id, *name, *savedAt, *terminals, clampedSide(*rows), clampedSide(*cols), activeIndex};
}

} // namespace korvane
