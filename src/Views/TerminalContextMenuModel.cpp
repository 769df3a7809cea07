/*
 * Decides which entries a session's menu offers, as plain data with no widgets or hub calls. The
 * list is computed from the split, the two ids and the two flags, and small builders fill in one
 * entry each. An entry carries the operation to run later, so choices that depend on the panes are
 * settled while the list is made.
 */
#include "Views/TerminalContextMenuModel.h"

namespace korvane {

namespace {

TerminalMenuItem action(const char *title, const char *symbol, TerminalMenuOperation operation) {
    TerminalMenuItem item;
    item.title = QString::fromLatin1(title);
    item.symbol = QString::fromLatin1(symbol);
    item.operation = operation;
    return item;
}

TerminalMenuItem layoutChoice(const char *title, const char *symbol, SplitLayout layout) {
    TerminalMenuItem item = action(title, symbol, TerminalMenuOperation::chooseSplitLayout);
    item.layout = layout;
    return item;
}

TerminalMenuItem menuDivider() {
    TerminalMenuItem item;
    item.kind = TerminalMenuItem::Kind::divider;
    return item;
}

} // namespace

// For the active session in a pane of a split, closable but without rename, the result is:
// divider, split submenu, pop out, unsplit, divider, close.
std::vector<TerminalMenuItem> TerminalContextMenuModel::menuItems() const {
    const bool single = split.layout == SplitLayout::single;
    // Decided now: "Close" of a session in a pane also shrinks the split,
    // even if the panes change before the item is chosen.
    const bool inPane = split.paneSessionIDs.contains(sessionID);

    std::vector<TerminalMenuItem> items;
    if (sessionID != activeID) {
        items.push_back(action("Focus", "arrow.right.circle", TerminalMenuOperation::select));
    }
    if (canRename) {
        items.push_back(action("Rename", "pencil", TerminalMenuOperation::rename));
    }
    // With neither entry above, the list starts with this divider; QMenu by default does not draw
    // a separator at the start of a menu.
    items.push_back(menuDivider());

    TerminalMenuItem splitMenu;
    splitMenu.kind = TerminalMenuItem::Kind::submenu;
    splitMenu.title = QStringLiteral("Split");
    splitMenu.symbol = QStringLiteral("rectangle.split.2x2");
    splitMenu.submenu = {
        layoutChoice("Side by side", "rectangle.split.2x1", SplitLayout::halfHorizontal),
        layoutChoice("Stacked", "rectangle.split.1x2", SplitLayout::halfVertical),
        layoutChoice("Quad", "rectangle.split.2x2", SplitLayout::quad),
    };
    // Four panes is the limit: a split of three still offers another, a split of four does not,
    // and a single layout has to pick a split first.
    if (!single && split.paneCount() < 4) {
        splitMenu.submenu.push_back(menuDivider());
        splitMenu.submenu.push_back(action("Add a pane", "plus.rectangle", TerminalMenuOperation::addPane));
    }
    items.push_back(std::move(splitMenu));

    // A session outside the panes can be offered the unsplit entry but not this one, as it has no
    // pane to leave.
    if (!single && inPane) {
        items.push_back(action("Pop out of split", "rectangle.portrait.and.arrow.right",
                               TerminalMenuOperation::unassignPaneSession));
    }
    if (!single) {
        items.push_back(layoutChoice("Unsplit", "rectangle", SplitLayout::single));
    }
    if (canClose) {
        items.push_back(menuDivider());
        TerminalMenuItem close = action(
            "Close", "xmark", inPane ? TerminalMenuOperation::closePaneFromSplit : TerminalMenuOperation::closeSession);
        close.destructive = true;
        items.push_back(std::move(close));
    }
    return items;
}

} // namespace korvane
