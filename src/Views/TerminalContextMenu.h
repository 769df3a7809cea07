#pragma once

#include "Views/TerminalContextMenuModel.h"

#include <QPoint>
#include <QUuid>

#include <functional>

class QMenu;
class QWidget;

namespace korvane {

class StageHub;

// The right-click menu of one session, on its sidebar row and its stage card:
// the items of `TerminalContextMenuModel` for the hub's state at the moment
// it opens, each calling its hub operation with the menu's session.
class TerminalContextMenu {
public:
    struct Options {
        bool canClose = true;
        // Offered as "Rename" when set (a sidebar row renames in place).
        std::function<void()> onRename;
        // Opened over the terminal itself: "Copy" (enabled with a
        // selection) and "Paste" come first, as in every Linux terminal.
        std::function<void()> onCopy;
        std::function<void()> onPaste;
        bool canCopy = false;
    };

    // The menu as it stands now; the caller owns it (parented to `parent`).
    static QMenu *build(StageHub &hub, const QUuid &sessionID, const Options &options, QWidget *parent);
    // Builds the menu (in the colours of `parent`) and shows it at
    // `globalPos`; it deletes itself when closed.
    static void popup(StageHub &hub, const QUuid &sessionID, const Options &options, QPoint globalPos, QWidget *parent);

    // What choosing `item` does.
    static void run(const TerminalMenuItem &item, StageHub &hub, const QUuid &sessionID, const Options &options);
};

} // namespace korvane
