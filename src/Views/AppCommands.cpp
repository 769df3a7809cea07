/*
 * Carries out a command chosen from the menus in three steps. A table first maps the command to
 * the screen it opens, if it opens one. That screen decides whether the command is available at
 * all, and whether the workspaces sheet has to close first. A switch then calls the hub, its
 * active session or the focused widget. The screen flags live in the hub, so a toggle reads the
 * current flag there and writes back its opposite.
 */
#include "Views/AppCommands.h"

#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/VazazManager.h"
#include "Views/EditActions.h"
#include "Views/RunningWorkQuestion.h"

#include <QApplication>

namespace korvane {

// Both the availability check and the closing of the workspaces sheet rely on this table. A
// command that falls to the default, such as newTerminal, counts as opening no screen: it is
// available whatever has been built, and it leaves the sheet open.
std::optional<AppScreen> screenOpenedBy(AppCommand command) {
    switch (command) {
    case AppCommand::workspaces:
        return AppScreen::workspaces;
    case AppCommand::recentSessions:
        return AppScreen::recentSessions;
    case AppCommand::searchEverything:
        return AppScreen::searchPalette;
    case AppCommand::quickSwitcher:
        return AppScreen::quickSwitcher;
    case AppCommand::webMode:
        return AppScreen::webPane;
    case AppCommand::superviseTerminals:
        return AppScreen::autonomousIntake;
    case AppCommand::supervisor:
        return AppScreen::supervisor;
    case AppCommand::peekTerminal:
        return AppScreen::autonomousPeek;
    case AppCommand::chooseCli:
        return AppScreen::agentToolPicker;
    case AppCommand::brainConsole:
        return AppScreen::brainConsole;
    case AppCommand::coachWindow:
        return AppScreen::windowCoaching;
    default:
        return std::nullopt;
    }
}

bool isAppCommandAvailable(AppCommand command) {
    const std::optional<AppScreen> screen = screenOpenedBy(command);
    return !screen || BuiltScreens::contains(*screen);
}

void performAppCommand(SessionStore &store, AppCommand command) {
    if (!isAppCommandAvailable(command)) {
        return;
    }
    // The workspaces sheet lies in front of the other screens of the window:
    // one opened over it would come up hidden behind it, with the keys still
    // in the sheet's field, so the sheet gives way first.
    const std::optional<AppScreen> opens = screenOpenedBy(command);
    // The workspaces command is left out because it toggles the same flag below: if the sheet were
    // closed here first, the toggle would read false and open it again.
    if (opens && store.workspacesVisible() && *opens != AppScreen::workspaces && *opens != AppScreen::webPane &&
        *opens != AppScreen::windowCoaching) {
        store.setWorkspacesVisible(false);
    }
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // command that has no case.
    switch (command) {
    case AppCommand::newTerminal:
        store.newSession();
        // From the home page the new terminal is shown, as the page's own
        // New Terminal does.
        if (store.homeVisible()) {
            store.leaveHomeForTerminal();
        }
        return;
    case AppCommand::closeTerminal:
        if (const TerminalViewModel *session = store.active()) {
            // The callback keeps the id and not the session pointer, so it closes the terminal
            // that was asked about even if another one is active by the time it runs. The hub has
            // to outlive the callback.
            const QUuid id = session->id();
            SessionStore *hub = &store;
            RunningWorkQuestion::confirmClose(QApplication::activeWindow(), *session,
                                              [hub, id] { hub->closeSession(id); });
        }
        return;
    case AppCommand::workspaces:
        store.setWorkspacesVisible(!store.workspacesVisible());
        return;
    case AppCommand::recentSessions:
        store.setSessionHistoryVisible(!store.sessionHistoryVisible());
        return;
    case AppCommand::searchEverything:
        // Not a plain toggle: closing returns early, so the sessions are requested only when the
        // search opens.
        if (store.searchVisible()) {
            store.setSearchVisible(false);
            return;
        }
        store.setSearchVisible(true);
        store.loadClaudeSessionsIfNeeded();
        return;
    case AppCommand::quickSwitcher:
        store.setSwitcherVisible(!store.switcherVisible());
        return;
    case AppCommand::nextTerminal:
        store.cycle(true);
        return;
    case AppCommand::previousTerminal:
        store.cycle(false);
        return;
    case AppCommand::infinityMode:
        store.active()->setMode(AppMode::infinity);
        return;
    case AppCommand::goalMode:
        store.active()->setMode(AppMode::goal);
        return;
    case AppCommand::webMode:
        store.active()->setMode(AppMode::web);
        return;
    case AppCommand::superviseTerminals:
        store.setAfkIntakeVisible(!store.afkIntakeVisible());
        return;
    case AppCommand::supervisor:
        store.setSupervisorVisible(!store.supervisorVisible());
        return;
    case AppCommand::peekTerminal:
        store.peekAFK();
        return;
    case AppCommand::chooseCli:
        store.setCliPickerVisible(!store.cliPickerVisible());
        return;
    case AppCommand::brainConsole:
        store.setBrainConsoleVisible(!store.brainConsoleVisible());
        return;
    case AppCommand::coachWindow:
        // This toggle follows the manager's own running state, not a screen flag of the hub.
        if (store.vazaz().active()) {
            store.vazaz().stop();
        } else {
            store.vazaz().start();
        }
        return;
    // The four edit commands share one path; passing the command along tells the callee which of
    // them was chosen.
    case AppCommand::cut:
    case AppCommand::copy:
    case AppCommand::paste:
    case AppCommand::selectAll:
        sendEditAction(command);
        return;
    case AppCommand::quit:
        // Quitting happens only in the callback. It makes the application emit aboutToQuit, and
        // AppDelegate shuts the hub down on that signal.
        RunningWorkQuestion::confirmQuit(QApplication::activeWindow(), store, [] { QCoreApplication::quit(); });
        return;
    // Window shortcuts of the working layer, not menu commands.
    case AppCommand::splitHalf:
    case AppCommand::splitQuad:
    case AppCommand::splitSingle:
        return;
    }
}

} // namespace korvane
