#pragma once

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class QKeyEvent;

namespace korvane {

// The application's keyboard commands. Plain Ctrl+letter belongs to the
// shell, so the app's own commands live on Ctrl+Shift, Alt and the
// Ctrl+Tab / Ctrl+Page keys.
enum class AppCommand {
    newTerminal,
    closeTerminal,
    workspaces,
    recentSessions,
    searchEverything,
    quickSwitcher,
    nextTerminal,
    previousTerminal,
    infinityMode,
    goalMode,
    webMode,
    chooseCli,
    brainConsole,
    coachWindow,
    cut,
    copy,
    paste,
    selectAll,
    splitHalf,
    splitQuad,
    splitSingle,
    // Opens the autonomous-mode intake; a menu item without a key.
    superviseTerminals,
    // Shows or hides the manual supervisor's panel; a menu item without a key.
    supervisor,
    // Peeks at what a terminal is doing (an attached one during a run, else
    // the active one); a menu item without a key.
    peekTerminal,
    // Quits the application (the shell keeps plain Ctrl+Q).
    quit,
};

// A command without a row here (superviseTerminals, supervisor, peekTerminal)
// has no key.
struct KeyBinding {
    AppCommand command;
    QList<QKeySequence> keys; // the first is the one shown in badges and tooltips
};

// The one table of key bindings. Menus, window shortcuts, badges and the
// terminal's key routing all read it from here.
class KeyMap {
public:
    static const std::vector<KeyBinding> &bindings();

    static QList<QKeySequence> keysFor(AppCommand command);
    // The key shown for a command, in the platform's own spelling.
    static QString shortcutText(AppCommand command);

    // The command a key press triggers, if any. Shifted symbols are matched
    // with and without Shift, and a digit's shifted symbol as the digit,
    // since layouts differ in whether Shift+1 arrives as "1" or "!".
    static std::optional<AppCommand> commandFor(QKeyCombination key);
    static std::optional<AppCommand> commandFor(const QKeyEvent &event);

    // For the terminal: true when the key belongs to the application and must
    // be let through (ShortcutOverride not accepted); every other key goes to
    // the shell.
    static bool isAppShortcut(const QKeyEvent &event);
};

} // namespace korvane
