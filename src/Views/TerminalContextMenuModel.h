#pragma once

#include "Models/SplitState.h"

#include <QString>
#include <QUuid>

#include <vector>

namespace korvane {

// The hub operation a context-menu item runs. Those that take a session id
// take the menu's session.
enum class TerminalMenuOperation {
    select,
    rename, // the menu's own rename action, not the hub's
    chooseSplitLayout,
    addPane,
    unassignPaneSession,
    closePaneFromSplit,
    closeSession,
};

// One entry of the menu: an item, a divider, or a submenu of items.
struct TerminalMenuItem {
    enum class Kind { action, divider, submenu };

    Kind kind = Kind::action;
    QString title;
    QString symbol; // icon name
    TerminalMenuOperation operation = TerminalMenuOperation::select;
    SplitLayout layout = SplitLayout::single; // for chooseSplitLayout
    bool destructive = false;
    std::vector<TerminalMenuItem> submenu;

    bool operator==(const TerminalMenuItem &) const = default;
};

// The right-click menu of one session, the same on its sidebar row and its
// stage card: built afresh from the split state each time it opens, so what
// it offers always matches the current panes.
struct TerminalContextMenuModel {
    SplitState split;
    QUuid sessionID;
    QUuid activeID;
    bool canClose = true;
    bool canRename = false; // a sidebar row renames in place; a card cannot

    // Items whose condition fails are left out rather than disabled.
    std::vector<TerminalMenuItem> menuItems() const;
};

} // namespace korvane
