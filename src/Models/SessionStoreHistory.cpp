// The hub's recent-sessions history: recording sessions, removing records,
// and reopening a session from a record.
#include "Models/SessionStore.h"

#include "Models/SessionHistoryStore.h"
#include "Services/Utf8.h"

#include <QDateTime>
#include <QTimer>

#include <sys/stat.h>

namespace korvane {

void SessionStore::setSessionHistory(const QList<SessionRecord> &history) {
    assign(sessionHistory_, history, &SessionStore::sessionHistoryChanged);
    SessionHistoryStore::save(sessionHistory_, defaults_);
}

void SessionStore::recordSession(const TerminalViewModel &session) {
    const SessionRecord record{session.id(), session.title(), session.workingDir(), session.launchCommand(),
                               QDateTime::currentDateTimeUtc()};
    if (record.isUnnamedPlainShell()) {
        return;
    }
    setSessionHistory(SessionHistoryStore::upserting(record, sessionHistory_));
}

void SessionStore::removeSessionRecord(const QUuid &id) {
    setSessionHistory(SessionHistoryStore::removing(id, sessionHistory_));
}

void SessionStore::clearSessionHistory() {
    setSessionHistory({});
}

bool SessionStore::isExistingFolder(const QString &path) {
    // The folder's name may be bytes that are not UTF-8 (kept as such when it
    // was read): it is looked up by those very bytes.
    struct stat folder {};
    return ::stat(utf8::encodeKeptBytes(path).constData(), &folder) == 0 && S_ISDIR(folder.st_mode);
}

void SessionStore::runInFolder(TerminalViewModel &session, const QString &folder,
                               const std::optional<QString> &command) {
    // A command belongs in its folder: it runs there or not at all.
    if (folder.isEmpty()) {
        if (command) {
            session.runLauncherCommand(*command, true);
        }
    } else if (!isExistingFolder(folder)) {
        session.showMissingFolderNotice(folder);
    } else {
        session.runLauncherCommandInFolder(folder, command);
    }
}

TerminalViewModel *SessionStore::relaunch(const SessionRecord &record) {
    TerminalViewModel *session = newSession();
    session->setTitle(record.title);
    const bool directoryExists = isExistingFolder(record.workingDir);
    if (directoryExists) {
        session->setWorkingDir(record.workingDir);
    }
    // The shell may already run: new sessions can come from the spare.
    session->startSessionIfNeeded();
    setSessionHistoryVisible(false);

    const std::optional<QString> command = record.launchCommand;
    const QString directory = record.workingDir;
    QTimer::singleShot(kNewTerminalTypingDelayMs, session,
                       [session, directory, command] { runInFolder(*session, directory, command); });
    return session;
}

} // namespace korvane
