/*
 * Checks which entries a terminal's context menu offers for a given split, session and set of
 * permissions, and which symbol each entry carries. The menu is flattened to one line of text,
 * submenus included, so a single string comparison covers titles, order, dividers, operations and
 * the destructive mark. Symbols are left out of that text and are compared as a separate list.
 */
#include "Views/TerminalContextMenuModel.h"
#include "support/PaneIDs.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using korvane::SplitLayout;
using korvane::SplitState;
using korvane::TerminalContextMenuModel;
using korvane::TerminalMenuItem;
using korvane::TerminalMenuOperation;

namespace {

using korvane::test::panes::A;
using korvane::test::panes::B;
using korvane::test::panes::kEmpty;

// Turns an item's operation into the word used in the expected strings. Only the layout choice
// carries a payload, so its layout's raw value is appended, as in "layout quad".
QString operationName(const TerminalMenuItem &item) {
    switch (item.operation) {
    case TerminalMenuOperation::select:
        return QStringLiteral("select");
    case TerminalMenuOperation::rename:
        return QStringLiteral("rename");
    case TerminalMenuOperation::chooseSplitLayout:
        return QStringLiteral("layout ") + korvane::rawValue(item.layout);
    case TerminalMenuOperation::addPane:
        return QStringLiteral("addPane");
    case TerminalMenuOperation::unassignPaneSession:
        return QStringLiteral("unassign");
    case TerminalMenuOperation::closePaneFromSplit:
        return QStringLiteral("closePane");
    case TerminalMenuOperation::closeSession:
        return QStringLiteral("closeSession");
    }
    // Reached only if the operation matches no case above; the item then renders as "Title=" with
    // nothing after it, which fails the comparison.
    return {};
}

// "Title=operation", "---" for a divider, "Title[…]" for a submenu, "!" after
// a destructive item.
QString render(const std::vector<TerminalMenuItem> &items) {
    QStringList parts;
    for (const TerminalMenuItem &item : items) {
        switch (item.kind) {
        case TerminalMenuItem::Kind::divider:
            parts << QStringLiteral("---");
            break;
        case TerminalMenuItem::Kind::submenu:
            // Recurses with the same separator, so the brackets are what tell nested items from
            // the outer ones. The submenu's own operation is not rendered.
            parts << item.title + u'[' + render(item.submenu) + u']';
            break;
        case TerminalMenuItem::Kind::action:
            parts << item.title + u'=' + operationName(item) + (item.destructive ? QStringLiteral("!") : QString());
            break;
        }
    }
    return parts.join(QStringLiteral(" | "));
}

// Expected when the split still has room for a pane; the divider comes and goes together with "Add
// a pane".
const QString kSplitFull =
    QStringLiteral("Split[Side by side=layout halfHorizontal | Stacked=layout halfVertical | Quad=layout quad | --- | "
                   "Add a pane=addPane]");
// "Three" counts the layout choices, not panes: this form is expected for a single view, a quad
// and a grid of six.
const QString kSplitThree =
    QStringLiteral("Split[Side by side=layout halfHorizontal | Stacked=layout halfVertical | Quad=layout quad]");

} // namespace

// In each case the menu's session comes first and the active one second, then whether it may close
// and whether it may be renamed. "Focus" is expected only when the two sessions differ. A session
// inside a pane gets "Pop out of split", and its "Close" closes the pane rather than the session.
TEST(TerminalContextMenuModel, ItemsFollowTheSplitAndTheSession) {
    const SplitState single{SplitLayout::single, {}, 2, 2};
    // The trailing 2, 2 would multiply to four cells, yet this two-pane layout is still expected
    // to offer another pane.
    const SplitState sideBySide{SplitLayout::halfHorizontal, {A, kEmpty}, 2, 2};
    const SplitState quad{SplitLayout::quad, {A, kEmpty, kEmpty, kEmpty}, 2, 2};
    // For custom grids the last two numbers set the capacity: 1 x 3 leaves room under four panes,
    // while 2 x 3 below does not.
    const SplitState customThree{SplitLayout::custom, {A}, 1, 3};
    const SplitState customSix{SplitLayout::custom, {A}, 2, 3};
    const struct {
        const char *name;
        TerminalContextMenuModel menu;
        QString items;
    } cases[] = {
        {"single, active card",
         {single, A, A, true, false},
         QStringLiteral("--- | ") + kSplitThree + " | --- | Close=closeSession!"},
        {"single, other session's row",
         {single, B, A, true, true},
         QStringLiteral("Focus=select | Rename=rename | --- | ") + kSplitThree + " | --- | Close=closeSession!"},
        {"row that cannot close", {single, A, A, false, true}, QStringLiteral("Rename=rename | --- | ") + kSplitThree},
        {"split, in a pane",
         {sideBySide, A, A, true, false},
         QStringLiteral("--- | ") + kSplitFull +
             " | Pop out of split=unassign | Unsplit=layout single | --- | Close=closePane!"},
        {"split, in no pane",
         {sideBySide, B, A, true, false},
         QStringLiteral("Focus=select | --- | ") + kSplitFull + " | Unsplit=layout single | --- | Close=closeSession!"},
        {"quad: no room for another pane",
         {quad, A, B, true, false},
         QStringLiteral("Focus=select | --- | ") + kSplitThree +
             " | Pop out of split=unassign | Unsplit=layout single | --- | Close=closePane!"},
        {"custom grid of three",
         {customThree, B, B, true, false},
         QStringLiteral("--- | ") + kSplitFull + " | Unsplit=layout single | --- | Close=closeSession!"},
        {"custom grid of six",
         {customSix, B, B, true, false},
         QStringLiteral("--- | ") + kSplitThree + " | Unsplit=layout single | --- | Close=closeSession!"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(render(c.menu.menuItems()), c.items) << c.name;
    }
}

// Session A sits in a pane while B is active, and both permissions are granted, so the optional
// entries all appear at once.
TEST(TerminalContextMenuModel, ItemsCarryTheirSymbols) {
    const TerminalContextMenuModel menu{SplitState{SplitLayout::halfVertical, {A, B}, 2, 2}, A, B, true, true};
    QStringList symbols;
    for (const TerminalMenuItem &item : menu.menuItems()) {
        // A parent's symbol is added before those of its submenu, so the flat list follows the
        // menu from top to bottom.
        symbols << item.symbol;
        for (const TerminalMenuItem &inner : item.submenu) {
            symbols << inner.symbol;
        }
    }
    // Empty strings stand for dividers. The split symbol appears twice, first for the submenu
    // itself and then for its "Quad" entry.
    const QStringList expected{
        QStringLiteral("arrow.right.circle"),
        QStringLiteral("pencil"),
        QString(),
        QStringLiteral("rectangle.split.2x2"),
        QStringLiteral("rectangle.split.2x1"),
        QStringLiteral("rectangle.split.1x2"),
        QStringLiteral("rectangle.split.2x2"),
        QString(),
        QStringLiteral("plus.rectangle"),
        QStringLiteral("rectangle.portrait.and.arrow.right"),
        QStringLiteral("rectangle"),
        QString(),
        QStringLiteral("xmark"),
    };
    EXPECT_EQ(symbols, expected);
}
