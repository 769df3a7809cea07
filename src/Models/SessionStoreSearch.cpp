// The hub's side of the global search: the past agent sessions on disk, the
// candidate hits, running a chosen hit, resuming a past agent session and
// handing a question to an agent tool.
#include "Models/SessionStore.h"

#include "Services/BackgroundWork.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/JsonSupport.h"
#include "Services/Text.h"

#include <QCoreApplication>
#include <QPointer>

namespace korvane {

// Each call starts a new scan under the next generation number; earlier scans are not stopped, and
// takeClaudeSessions() sorts out their results.
void SessionStore::loadClaudeSessionsIfNeeded() {
    const quint64 generation = ++claudeScanGeneration_;
    const QPointer<SessionStore> self(this);
    // The scan function and its root folder are copied into the job, so the background part needs
    // nothing from the hub, which may be destroyed in the meantime.
    BackgroundWork::start([self, generation, scan = claudeScan_, root = ClaudeSessionScanner::transcriptRoot()] {
        QList<ClaudeSession> found = scan(root);
        // Posted to the application object because the hub may be gone by now. The pointer is
        // tested only once the call runs on the application's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, found = std::move(found)] {
                if (self) {
                    self->takeClaudeSessions(generation, found);
                }
            },
            Qt::QueuedConnection);
    });
}

// Results may arrive in any order. If scan 2 publishes first, scan 1 is dropped because 1 <= 2; if
// scan 1 comes first, it is shown until scan 2 replaces it.
void SessionStore::takeClaudeSessions(quint64 generation, const QList<ClaudeSession> &sessions) {
    // A scan that finishes after a newer one has published is stale.
    if (generation <= publishedClaudeScan_) {
        return;
    }
    publishedClaudeScan_ = generation;
    assign(claudeSessions_, sessions, &SessionStore::claudeSessionsChanged);
}

// Collects the hits from all sources without looking at a query. The prefix in each id keeps the
// sources apart, so a shortcut and a tile stay distinct although both have the shortcut kind.
QList<SearchResult> SessionStore::searchCandidates() {
    using Kind = SearchResult::Kind;
    QList<SearchResult> results;
    for (const TerminalViewModel *session : std::as_const(sessions_)) {
        // The active session is left out, as switching to it would change nothing.
        if (session->id() != activeID_) {
            results.append({QStringLiteral("tab.") + json::uuidText(session->id()), Kind::openTab, session->title(),
                            QStringLiteral("open tab"), 0, QString(), SearchResult::SwitchTo{session->id()}});
        }
    }
    for (const SessionRecord &record : std::as_const(sessionHistory_)) {
        // A record without a launch command, or with an empty one, is described by its folder
        // instead.
        const QString subtitle = record.launchCommand && !record.launchCommand->isEmpty()
                                     ? *record.launchCommand
                                     : SessionRecord::dirTail(record.workingDir);
        results.append({QStringLiteral("recent.") + json::uuidText(record.id), Kind::recentSession, record.title,
                        subtitle, 0, QString(), SearchResult::Relaunch{record}});
    }
    for (const ClaudeSession &past : std::as_const(claudeSessions_)) {
        results.append({QStringLiteral("claude.") + past.id, Kind::claudeResume, past.summary,
                        SessionRecord::dirTail(past.cwd), 0, past.searchText,
                        SearchResult::ResumeClaude{past.id, past.cwd}});
    }
    const TerminalViewModel *current = active();
    const QList<PromptEntry> &timeline = current->promptTimeline();
    // Walked backwards, so the last entry of the timeline is listed first.
    for (auto entry = timeline.crbegin(); entry != timeline.crend(); ++entry) {
        results.append({QStringLiteral("prompt.") + json::uuidText(entry->id), Kind::prompt, entry->text,
                        rawValue(entry->kind), 0, QString(), SearchResult::UsePrompt{*entry}});
    }
    for (const Shortcut &shortcut : current->shortcuts()) {
        // Only the exact command is left out; one with arguments or extra spaces is still listed.
        if (shortcut.command != u"clear") {
            results.append({QStringLiteral("shortcut.") + json::uuidText(shortcut.id), Kind::shortcut, shortcut.label,
                            shortcut.command, 0, QString(),
                            SearchResult::RunShortcut{shortcut.command, shortcut.label}});
        }
    }
    for (const LauncherTile &tile : std::as_const(launcherTiles_)) {
        results.append({QStringLiteral("tile.") + json::uuidText(tile.id), Kind::shortcut, tile.label, tile.command, 0,
                        QString(), SearchResult::RunShortcut{tile.command, tile.label}});
    }
    return results;
}

// The action holds one alternative at a time, so at most one branch runs. The search closes first,
// whatever the hit then does.
void SessionStore::runSearchResult(const SearchResult &result) {
    setSearchVisible(false);
    if (const auto *switchTo = std::get_if<SearchResult::SwitchTo>(&result.action)) {
        pick(switchTo->sessionID);
    } else if (const auto *relaunchHit = std::get_if<SearchResult::Relaunch>(&result.action)) {
        relaunch(relaunchHit->record);
    } else if (const auto *resume = std::get_if<SearchResult::ResumeClaude>(&result.action)) {
        resumeClaudeSession(resume->id, resume->cwd);
    } else if (const auto *prompt = std::get_if<SearchResult::UsePrompt>(&result.action)) {
        active()->reusePrompt(prompt->entry);
    } else if (const auto *shortcut = std::get_if<SearchResult::RunShortcut>(&result.action)) {
        launch(shortcut->tile(), false);
    } else if (const auto *ask = std::get_if<SearchResult::AskBrain>(&result.action)) {
        askBrain(ask->query);
    }
}

// Returns null when the id is refused, so a caller that uses the session must test for it.
TerminalViewModel *SessionStore::resumeClaudeSession(const QString &id, const QString &cwd) {
    // The id is typed into a shell: only a well-formed session id is.
    if (!ClaudeSessionScanner::isSessionID(id)) {
        return nullptr;
    }
    // The record is made up on the spot with its own id, so a past session can be resumed without
    // having an entry in the hub's history.
    return relaunch(SessionRecord{QUuid::createUuid(), QStringLiteral("Claude (resumed)"), cwd,
                                  QStringLiteral("claude --resume ") + id, QDateTime::currentDateTimeUtc()});
}

void SessionStore::askBrain(const QString &query) {
    const QString question = text::trimmedWhitespace(query);
    if (question.isEmpty()) {
        return;
    }
    const QList<CLIProvider> installed = installedProviders();
    if (installed.isEmpty()) {
        const QPointer<SessionStore> self(this);
        // The resume action enters askBrain() again from the top, so the installed tools are
        // looked up afresh after the user's choice.
        requestAgentSetup(QStringLiteral("AI search needs an installed agent CLI."), [self, question] {
            if (self) {
                self->askBrain(question);
            }
        });
        return;
    }
    if (!activeProviderInstalled()) {
        // This is a lasting change: setProvider() stores the tool and applies it to the open
        // sessions as well.
        setProvider(installed.first());
    }
    TerminalViewModel *session = newSession();
    select(session->id());
    // Mode and goal must be in place before startGoal(), which is given neither.
    session->setMode(AppMode::goal);
    session->setGoal(question);
    session->startGoal();
}

} // namespace korvane
