#pragma once

#include "Services/KeyMap.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenuBar;

namespace korvane {

// The menus of the main window, in menu-bar order.
enum class AppMenu { file, terminal, brain, edit };

// One row of a menu: an item that runs `command`, or a separator when
// `command` is absent. An item's keys are the command's keys in the key map.
struct AppMenuRow {
    AppMenu menu;
    QString title;
    std::optional<AppCommand> command;
};

// The one table of menu items, in menu order. Every item does one thing: it
// runs its command, and what a command does is the command performer's.
const std::vector<AppMenuRow> &appMenuRows();

QString appMenuTitle(AppMenu menu);

// Fills `bar` with the menus of the table. Each item carries its command's
// keys from the key map and calls `perform` with the command when chosen.
// Once a menu closes and nothing else took the keyboard (the bar kept it,
// as after Escape), `returnKeyboard` hands it back to the window's content.
void buildAppMenus(QMenuBar &bar, const std::function<void(AppCommand)> &perform,
                   const std::function<void()> &returnKeyboard = {});

// The item of `bar` that runs `command`, if the menus hold one.
QAction *findAppMenuAction(const QMenuBar &bar, AppCommand command);

} // namespace korvane
