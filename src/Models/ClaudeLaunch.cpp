/*
 * Works on the text of a launch command to tie a claude session to a known id. assigningSessionID
 * appends an id the caller has not yet used, transcriptExists tells whether a transcript file is
 * there for an id, and strippingSessionID takes the option out again. No state is kept; the caller
 * supplies the test for taken ids and their source.
 */
#include "Models/ClaudeLaunch.h"

#include "Services/ClaudeSessionScanner.h"
#include "Services/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace korvane {

namespace {

const QString kSessionIDFlag = QStringLiteral("--session-id");

// Commands are cut at spaces only; tabs and other blanks stay inside tokens.
QStringList tokens(const QString &command) {
    return command.split(u' ', Qt::SkipEmptyParts);
}

// Anything that makes the shell run more than the one program, or hand the
// appended option to something else.
bool usesShellOperators(QStringView command) {
    // Quotes are not interpreted, so an operator inside a quoted argument also counts and the
    // command is left without an id.
    for (QChar c : command) {
        switch (c.unicode()) {
        case u';':
        case u'&':
        case u'|':
        case u'<':
        case u'>':
        case u'`':
        case u'\n':
        case u'\r':
            return true;
        default:
            break;
        }
    }
    return command.contains(u"$(");
}

// Matches the bare name or a path ending in it, such as /usr/local/bin/claude, but not a longer
// name such as claude-next.
bool isClaudeProgram(const QString &program) {
    return program == u"claude" || program.endsWith(u"/claude");
}

} // namespace

const QSet<QString> &ClaudeLaunch::sessionOwningFlags() {
    static const QSet<QString> flags{
        kSessionIDFlag,       QStringLiteral("--resume"),       QStringLiteral("-r"), QStringLiteral("--continue"),
        QStringLiteral("-c"), QStringLiteral("--fork-session"),
    };
    return flags;
}

std::optional<ClaudeLaunch::PinnedCommand>
ClaudeLaunch::assigningSessionID(const QString &command, const std::function<bool(const QString &)> &isTaken,
                                 const std::function<QUuid()> &makeID) {
    const QString trimmed = text::trimmedWhitespace(command);
    const QStringList parts = tokens(trimmed);
    if (parts.isEmpty() || !isClaudeProgram(parts.first()) || usesShellOperators(trimmed)) {
        return std::nullopt;
    }
    const QSet<QString> &owning = sessionOwningFlags();
    for (const QString &part : parts) {
        if (owning.contains(part)) {
            return std::nullopt;
        }
    }
    // Bounds the loop should isTaken keep saying yes; after five taken ids the command gets none.
    constexpr int kMaxDraws = 5;
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        const QString id = makeID().toString(QUuid::WithoutBraces).toLower();
        if (!isTaken(id)) {
            return PinnedCommand{trimmed + u' ' + kSessionIDFlag + u' ' + id, id};
        }
    }
    return std::nullopt;
}

bool ClaudeLaunch::transcriptExists(const QString &id, QStringView cwd, const QString &root) {
    // Only a UUID names a transcript; anything else cannot be one and must
    // not steer the path elsewhere.
    if (!ClaudeSessionScanner::isSessionID(id)) {
        return false;
    }
    const QString path =
        QDir(root).filePath(ClaudeSessionScanner::projectKey(cwd) + u'/' + id + QStringLiteral(".jsonl"));
    return QFileInfo::exists(path);
}

QString ClaudeLaunch::strippingSessionID(const QString &command) {
    const QStringList parts = tokens(command);
    QStringList kept;
    kept.reserve(parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] == kSessionIDFlag) {
            // Skips the value along with the flag: "claude --session-id abc -p" becomes "claude
            // -p". A flag at the very end simply ends the loop.
            ++i;
            continue;
        }
        kept.append(parts[i]);
    }
    return kept.join(u' ');
}

} // namespace korvane
