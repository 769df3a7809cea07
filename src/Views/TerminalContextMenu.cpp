/*
 * Turns the menu model's list into a QMenu and maps a chosen item back to an operation. Building
 * takes a snapshot of the hub's split and active session, lets the model decide which entries
 * apply, and adds them recursively with their icons. Each action keeps what it needs to call run()
 * later, which passes the choice to the hub or, for a rename, to the caller's callback.
 */
#include "Views/TerminalContextMenu.h"

#include "Services/SystemAppearance.h"
#include "Views/IconRegistry.h"
#include "Views/StageHub.h"
#include "Views/Theme.h"

#include <QMenu>
#include <QPointer>

namespace korvane {

namespace {

void addItems(QMenu &menu, const std::vector<TerminalMenuItem> &items, StageHub &hub, const QUuid &sessionID,
              const TerminalContextMenu::Options &options, const Theme &theme) {
    for (const TerminalMenuItem &item : items) {
        switch (item.kind) {
        case TerminalMenuItem::Kind::divider:
            menu.addSeparator();
            break;
        case TerminalMenuItem::Kind::submenu: {
            // A submenu is filled by the same function, so its actions are wired like top-level
            // ones and nesting can go to any depth.
            QMenu *submenu = menu.addMenu(IconRegistry::icon(item.symbol, theme), item.title);
            addItems(*submenu, item.submenu, hub, sessionID, options, theme);
            break;
        }
        case TerminalMenuItem::Kind::action: {
            // Destructive items are drawn in red, the one mark a menu
            // item can carry here.
            const QIcon icon = item.destructive ? IconRegistry::icon(item.symbol, theme.color(ThemeColor::red))
                                                : IconRegistry::icon(item.symbol, theme);
            QAction *action = menu.addAction(icon, item.title);
            action->setProperty("destructive", item.destructive);
            QPointer<StageHub> guard(&hub);
            // Item, id and options are captured by copy because the model's list is gone once
            // build() returns. The guard turns a click into nothing if the hub has been destroyed,
            // and using the menu as context ends the connection with it.
            QObject::connect(action, &QAction::triggered, &menu, [item, guard, sessionID, options] {
                if (guard) {
                    TerminalContextMenu::run(item, *guard, sessionID, options);
                }
            });
            break;
        }
        }
    }
}

} // namespace

QMenu *TerminalContextMenu::build(StageHub &hub, const QUuid &sessionID, const Options &options, QWidget *parent) {
    TerminalContextMenuModel model;
    model.split = hub.split();
    model.sessionID = sessionID;
    model.activeID = hub.activeID();
    model.canClose = options.canClose;
    // The callback itself is the switch: without onRename the model leaves the entry out.
    model.canRename = static_cast<bool>(options.onRename);

    auto *menu = new QMenu(parent);
    const Theme theme(SystemAppearance::schemeOfPalette(menu->palette()));
    // Both callbacks are needed; with only one set, neither entry nor the separator appears.
    // canCopy greys out the copy entry without removing it.
    if (options.onCopy && options.onPaste) {
        QAction *copy = menu->addAction(QObject::tr("Copy"), menu, options.onCopy);
        copy->setEnabled(options.canCopy);
        menu->addAction(QObject::tr("Paste"), menu, options.onPaste);
        menu->addSeparator();
    }
    addItems(*menu, model.menuItems(), hub, sessionID, options, theme);
    return menu;
}

void TerminalContextMenu::popup(StageHub &hub, const QUuid &sessionID, const Options &options, QPoint globalPos,
                                QWidget *parent) {
    // Not a child of the widget it was opened on: "Close" can take that
    // widget away while the menu is still handling the click.
    QMenu *menu = build(hub, sessionID, options, nullptr);
    if (parent) {
        menu->setPalette(parent->palette());
    }
    // popup() returns at once, so the menu cannot be deleted here. With no parent to own it, this
    // attribute is what frees it after it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// Which of the arguments matter depends on the operation: the layout is read only for
// chooseSplitLayout, which also serves to unsplit with the single layout, and addPane needs
// neither layout nor id.
void TerminalContextMenu::run(const TerminalMenuItem &item, StageHub &hub, const QUuid &sessionID,
                              const Options &options) {
    switch (item.operation) {
    case TerminalMenuOperation::select:
        hub.select(sessionID);
        break;
    case TerminalMenuOperation::rename:
        if (options.onRename) {
            options.onRename();
        }
        break;
    case TerminalMenuOperation::chooseSplitLayout:
        hub.chooseSplitLayout(item.layout);
        break;
    case TerminalMenuOperation::addPane:
        hub.addPane();
        break;
    case TerminalMenuOperation::unassignPaneSession:
        hub.unassignPaneSession(sessionID);
        break;
    case TerminalMenuOperation::closePaneFromSplit:
        hub.closePaneFromSplit(sessionID);
        break;
    case TerminalMenuOperation::closeSession:
        hub.closeSession(sessionID);
        break;
    }
}

} // namespace korvane
