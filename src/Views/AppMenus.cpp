/*
 * Builds the menu bar from one flat table of rows, each naming its menu, title and command. For
 * each menu the builder picks out the matching rows in table order, makes an action that carries
 * the command as its data, and hides those whose screen is not built. A last pass over the
 * finished menu tidies its separators. Choosing an item calls the function handed in, so nothing
 * here touches the hub; the lookup finds an action again by the stored command.
 */
#include "Views/AppMenus.h"

#include "Views/AppCommands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace korvane {

namespace {

// The order of rows within one menu is the order on screen, while the order of the menus
// themselves comes from the loop in buildAppMenus: Edit stands last here but second in the bar.
std::vector<AppMenuRow> buildRows() {
    using enum AppCommand;
    const auto item = [](AppMenu menu, const char *title, AppCommand command) {
        return AppMenuRow{menu, QString::fromUtf8(title), command};
    };
    // A row without a command is what marks a separator; its empty title is never read.
    const auto separator = [](AppMenu menu) { return AppMenuRow{menu, QString(), std::nullopt}; };
    return {
        item(AppMenu::file, "New Terminal", newTerminal),
        item(AppMenu::file, "Close Terminal", closeTerminal),
        separator(AppMenu::file),
        item(AppMenu::file, "Workspaces…", workspaces),
        item(AppMenu::file, "Recent Sessions…", recentSessions),
        separator(AppMenu::file),
        item(AppMenu::file, "Quit", quit),

        item(AppMenu::terminal, "Search Everything…", searchEverything),
        item(AppMenu::terminal, "Quick Switcher", quickSwitcher),
        separator(AppMenu::terminal),
        item(AppMenu::terminal, "Next Terminal", nextTerminal),
        item(AppMenu::terminal, "Previous Terminal", previousTerminal),
        separator(AppMenu::terminal),
        item(AppMenu::terminal, "Infinity Mode", infinityMode),
        item(AppMenu::terminal, "Goal Mode", goalMode),
        item(AppMenu::terminal, "Web Mode", webMode),

        item(AppMenu::brain, "Supervise Terminals…", superviseTerminals),
        item(AppMenu::brain, "Supervisor…", supervisor),
        item(AppMenu::brain, "Peek at Terminal", peekTerminal),
        item(AppMenu::brain, "Choose CLI…", chooseCli),
        item(AppMenu::brain, "Brain Console", brainConsole),
        separator(AppMenu::brain),
        item(AppMenu::brain, "Vazaz: Coach a Window", coachWindow),

        item(AppMenu::edit, "Cut", cut),
        item(AppMenu::edit, "Copy", copy),
        item(AppMenu::edit, "Paste", paste),
        item(AppMenu::edit, "Select All", selectAll),
    };
}

// Shows a separator only between two visible items, and the menu only when
// it has one.
void hideEmptyGroups(QMenu &menu) {
    // The latest separator that follows a visible item, held back until another visible item turns
    // up. If both Workspaces and Recent Sessions are hidden in the File menu, the second separator
    // replaces the first here, and only one line appears between Close Terminal and Quit. A
    // separator at the start or end of a menu stays hidden.
    QAction *pendingSeparator = nullptr;
    bool seenItem = false;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            action->setVisible(false);
            if (seenItem) {
                pendingSeparator = action;
            }
        } else if (action->isVisible()) {
            if (pendingSeparator) {
                pendingSeparator->setVisible(true);
                pendingSeparator = nullptr;
            }
            seenItem = true;
        }
    }
    menu.menuAction()->setVisible(seenItem);
}

} // namespace

const std::vector<AppMenuRow> &appMenuRows() {
    // Built on the first call and kept for the rest of the run, so callers may hold on to the
    // reference.
    static const std::vector<AppMenuRow> rows = buildRows();
    return rows;
}

QString appMenuTitle(AppMenu menu) {
    // The letter after each ampersand becomes the menu's keyboard mnemonic, so these letters need
    // to differ from one another.
    switch (menu) {
    case AppMenu::file:
        return QStringLiteral("&File");
    case AppMenu::terminal:
        return QStringLiteral("&Terminal");
    case AppMenu::brain:
        return QStringLiteral("&Brain");
    case AppMenu::edit:
        return QStringLiteral("&Edit");
    }
    return {};
}

void buildAppMenus(QMenuBar &bar, const std::function<void(AppCommand)> &perform,
                   const std::function<void()> &returnKeyboard) {
    for (const AppMenu menuId : {AppMenu::file, AppMenu::edit, AppMenu::terminal, AppMenu::brain}) {
        QMenu *menu = bar.addMenu(appMenuTitle(menuId));
        if (returnKeyboard) {
            // A menu closed by Escape leaves the bar holding the keyboard, so
            // the next letter would open another menu; after the item's
            // command has run (or none was chosen) the keyboard goes back,
            // unless a screen the command opened took it.
            QObject::connect(menu, &QMenu::aboutToHide, &bar, [&bar, returnKeyboard] {
                // The signal arrives while the menu is still closing, so the check waits for the
                // event loop. With the bar as its context, the call is dropped if the bar is
                // destroyed first.
                QTimer::singleShot(0, &bar, [&bar, returnKeyboard] {
                    const QWidget *focused = QApplication::focusWidget();
                    // An active popup means another menu has opened, for instance when the user
                    // moves along the bar; focus on a widget other than the bar means something
                    // else already has the keyboard. In both cases it is left alone.
                    if (QApplication::activePopupWidget() == nullptr && (focused == nullptr || focused == &bar)) {
                        returnKeyboard();
                    }
                });
            });
        }
        for (const AppMenuRow &row : appMenuRows()) {
            if (row.menu != menuId) {
                continue;
            }
            if (!row.command) {
                menu->addSeparator();
                continue;
            }
            QAction *action = menu->addAction(row.title);
            // Stored as an int so that findAppMenuAction can compare it with a command.
            action->setData(static_cast<int>(*row.command));
            action->setShortcuts(KeyMap::keysFor(*row.command));
            // The menu bar is part of the window, so its keys work wherever
            // the focus is inside it.
            action->setShortcutContext(Qt::WindowShortcut);
            // The function and the command are captured by value, because the parameter's
            // reference need not outlast this call while the connection does.
            QObject::connect(action, &QAction::triggered, &bar,
                             [perform, command = *row.command] { perform(command); });
            // An item whose screen is not built yet is neither shown nor
            // reachable by its key.
            const bool available = isAppCommandAvailable(*row.command);
            action->setVisible(available);
            action->setEnabled(available);
        }
        // Has to come after the loop, since it reads the visibility set on each item there.
        hideEmptyGroups(*menu);
    }
}

QAction *findAppMenuAction(const QMenuBar &bar, AppCommand command) {
    for (QAction *menuAction : bar.actions()) {
        QMenu *menu = menuAction->menu();
        if (menu == nullptr) {
            continue;
        }
        for (QAction *action : menu->actions()) {
            // Separators carry no data, and an empty variant reads as 0, so without the first test
            // one could be taken for the command whose value is 0. Hidden items are found as well.
            if (!action->isSeparator() && action->data().toInt() == static_cast<int>(command)) {
                return action;
            }
        }
    }
    return nullptr;
}

} // namespace korvane
