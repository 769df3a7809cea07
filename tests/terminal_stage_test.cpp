// The terminal stage's widgets on the offscreen platform, over a hub that
// records every operation: cards stay mounted through layout changes, empty
// panes, the add-pane button, drops, published pane frames, focus taps, the
// card's split controls and its context menu.
#include "Models/TerminalViewModel.h"
#include "Views/CapsuleButton.h"
#include "Views/CircleSymbolButton.h"
#include "Views/EmptyPanePlaceholder.h"
#include "Views/EmptyWorkspacePlaceholder.h"
#include "Views/SessionDragHandle.h"
#include "Views/SessionDragPayload.h"
#include "Views/TerminalCardHost.h"
#include "Views/TerminalContextMenu.h"
#include "Views/TerminalStage.h"
#include "support/FakeStageHub.h"
#include "support/PaneIDs.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

using namespace korvane;
using korvane::test::FakeStageHub;
using korvane::test::waitUntil;

namespace {

using korvane::test::panes::kEmpty;

// Card content that stands in for a terminal: it counts the presses it gets.
class PressCounter : public QWidget {
public:
    // A plain QWidget takes no keyboard focus by default. The strong policy lets the stage hand
    // focus to the card's content, which the keyboard test reads back through hasFocus().
    explicit PressCounter(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        ++presses;
        // Accepting stops Qt from offering the press to the parent widgets as well, as QWidget's
        // own handler would by ignoring it.
        event->accept();
    }
};

// The view model is ignored and the parent owns the new widget. Tests cast content() straight to
// PressCounter, which holds because the stage is built with this factory.
TerminalCardHost::ContentFactory pressCounters() {
    return [](TerminalViewModel &, QWidget *parent) -> QWidget * { return new PressCounter(parent); };
}

class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Four sessions are enough to fill a quad. ids keeps the order in which they were opened,
        // so ids[i] and content(i) name the same session.
        for (int i = 0; i < 4; ++i) {
            ids.append(hub.openSession()->id());
        }
        hub.setActiveID(ids[0]);
        // The window is larger than the stage by its offset, 1220 x 638, so the 1000 x 600 stage
        // fits in it exactly.
        window.resize(1000 + kStageX, 600 + kStageY);
        stage = new TerminalStage(hub, pressCounters(), &window);
        stage->setGeometry(kStageX, kStageY, 1000, 600);
        window.show();
        settle();
    }

    // Runs the pending layout pass and lets every card land.
    void settle() {
        stage->layoutNow();
        // A timeout here records a fatal failure but returns from settle() alone; the calling test
        // body carries on with its next line.
        ASSERT_TRUE(waitUntil([this] { return stage->isSettled(); }));
    }

    // The card is dereferenced unchecked, so ids must hold sessions that have a card. A test that
    // opens or closes sessions has to keep ids in step.
    QWidget *content(int i) const { return stage->card(ids[i])->content(); }
    QList<QWidget *> contents() const {
        QList<QWidget *> all;
        for (int i = 0; i < ids.size(); ++i) {
            all.append(content(i));
        }
        return all;
    }
    // The expected rectangle comes from the stage's own layout, so comparing a card with it shows
    // that the card landed in its pane, not that the pane has the right size; the pane-frames test
    // pins the numbers. toRect() rounds fractional panes, such as those 496.5 wide, to whole
    // pixels. The index must be below the current pane count.
    QRect pane(int i) const {
        const PaneRects rects = stage->currentLayout().paneRects(stage->size());
        return rects.paneRects.at(i).toRect();
    }

    // The offsets are not zero so that a frame in window coordinates differs from one in stage
    // coordinates: pane 0 starts at x = 2 in the stage but is published at 222.
    static constexpr int kStageX = 220;
    static constexpr int kStageY = 38;
    // The hub is declared before the window, so it is destroyed after it. The stage, a child of
    // the window, is therefore deleted while the hub it refers to still exists.
    FakeStageHub hub;
    QList<QUuid> ids;
    QWidget window;
    TerminalStage *stage = nullptr;
};

} // namespace

TEST_F(StageTest, EveryCardStaysMountedThroughLayoutChanges) {
    // Equal pointers before and after a layout change show that the content was kept rather than
    // built again, which for a real terminal would lose its view.
    const QList<QWidget *> before = contents();
    ASSERT_FALSE(before.contains(nullptr));
    // Single: only the active card shows, over the whole stage.
    EXPECT_TRUE(stage->card(ids[0])->isVisible());
    EXPECT_EQ(stage->card(ids[0])->geometry(), QRect(0, 0, 1000, 600));
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(stage->card(ids[i])->isVisible()) << i;
        EXPECT_EQ(stage->card(ids[i])->geometry(), QRect(0, 0, 1000, 600)) << "hidden cards keep the full frame";
    }

    // The walk ends on side by side because the geometry and stacking checks after the loop read
    // that layout.
    const SplitLayout steps[] = {SplitLayout::quad, SplitLayout::halfVertical, SplitLayout::custom, SplitLayout::single,
                                 SplitLayout::halfHorizontal};
    for (SplitLayout layout : steps) {
        // The drop two lines down leaves session 1 active, so each round first goes back to
        // session 0; the new layout is then chosen with session 0 as the active one.
        hub.setActiveID(ids[0]);
        hub.chooseSplitLayout(layout);
        hub.assignSessionToPane(ids[1], 1);
        settle();
        EXPECT_EQ(contents(), before) << "after " << rawValue(layout).toStdString();
    }

    // Side by side with sessions 0 and 1 (active, just dropped in).
    EXPECT_EQ(stage->card(ids[1])->geometry(), pane(1));
    EXPECT_EQ(stage->card(ids[0])->geometry(), pane(0));
    EXPECT_TRUE(stage->card(ids[0])->isVisible());
    EXPECT_FALSE(stage->card(ids[2])->isVisible());
    // Among the cards in a split the active one is stacked highest, at 2 over 1.
    EXPECT_EQ(stage->placement(ids[1])->zOrder, 2);
    EXPECT_EQ(stage->placement(ids[0])->zOrder, 1);
}

TEST_F(StageTest, AMovedCardSpringsToItsNewPane) {
    hub.chooseSplitLayout(SplitLayout::halfHorizontal);
    hub.assignSessionToPane(ids[1], 1);
    settle();
    hub.assignSessionToPane(ids[1], 0); // the two panes trade
    // Only the layout pass runs here. settle() would also wait for the cards to land, and there
    // would be no animation left to observe.
    stage->layoutNow();
    EXPECT_TRUE(stage->isAnimating(ids[1]));
    EXPECT_TRUE(stage->isAnimating(ids[0]));
    settle();
    EXPECT_EQ(stage->card(ids[1])->geometry(), pane(0));
    EXPECT_EQ(stage->card(ids[0])->geometry(), pane(1));
    EXPECT_EQ(stage->card(ids[1])->graphicsEffect(), nullptr) << "a landed card draws without an effect";
}

TEST_F(StageTest, EmptyPanesAndTheAddPaneButton) {
    hub.chooseSplitLayout(SplitLayout::halfHorizontal);
    settle();
    // Choosing a split puts the active session in pane 0, so a two-pane split starts with pane 1
    // empty.
    ASSERT_EQ(stage->visibleEmptyPanes().size(), 1);
    EmptyPanePlaceholder *empty = stage->visibleEmptyPanes().first();
    EXPECT_EQ(empty->paneIndex(), 1);
    EXPECT_EQ(empty->geometry(), pane(1));

    // The button sits wholly inside the stage's bottom-right corner, in the
    // band below the panes, clear of every card.
    CircleSymbolButton *add = stage->addPaneButton();
    ASSERT_TRUE(add->isVisible());
    const QPoint centre = add->geometry().center();
    // The expected centre is (977, 577). The tolerance of one absorbs the integer rounding in
    // QRect::center(), since an even size has no exact middle pixel.
    EXPECT_NEAR(centre.x(), 1000 - 8 - 15, 1);
    EXPECT_NEAR(centre.y(), 600 - 8 - 15, 1);
    // childAt() returns the topmost child at the point, so this also shows that nothing covers the
    // button.
    EXPECT_EQ(stage->childAt(centre), add);
    const int margin = add->shadowMargin();
    // The widget's rectangle includes room for its shadow, which may reach over a pane. The margin
    // is taken off so that just the circle is tested for overlap.
    const QRect circle = add->geometry().marginsRemoved(QMargins(margin, margin, margin, margin));
    EXPECT_FALSE(stage->card(ids[0])->geometry().intersects(circle));
    EXPECT_FALSE(empty->geometry().intersects(circle));
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    EXPECT_EQ(hub.calls.last(), QStringLiteral("addPane"));
    settle();
    EXPECT_EQ(stage->visibleEmptyPanes().size(), 2) << "custom 1 x 3: panes 1 and 2 empty";
    hub.addPane();
    settle();
    EXPECT_FALSE(stage->addPaneButton()->isVisible()) << "no button at four panes";

    // "New terminal" in an empty pane opens a plain terminal into that pane.
    hub.calls.clear();
    EmptyPanePlaceholder *third = nullptr;
    for (EmptyPanePlaceholder *candidate : stage->visibleEmptyPanes()) {
        // Pane indexes count from zero, so 3 is the fourth pane. It is searched for by index, so
        // the order of the list does not matter.
        if (candidate->paneIndex() == 3) {
            third = candidate;
        }
    }
    ASSERT_NE(third, nullptr);
    third->newTerminalButton()->click();
    ASSERT_EQ(hub.calls.size(), 3);
    // The session's id exists only once the click has created it, so it is read from the end of
    // the hub's list and then used to build the expected calls.
    const QUuid opened = hub.sessions().last()->id();
    EXPECT_EQ(hub.calls[0], QStringLiteral("newSession"));
    EXPECT_EQ(hub.calls[1], "ensureTerminalPanes " + FakeStageHub::name(opened));
    EXPECT_EQ(hub.calls[2], "assignSessionToPane " + FakeStageHub::name(opened) + " 3");
    ids.append(opened);
    settle();
    EXPECT_EQ(stage->card(opened)->geometry(), pane(3));
}

TEST_F(StageTest, NoSessionsShowsTheEmptyWorkspace) {
    hub.chooseSplitLayout(SplitLayout::quad);
    settle();
    // Taken while the quad is still filled, to compare with what the hub holds after the last
    // session has gone.
    const PaneFrames published = hub.paneGlobalFrames();
    for (const QUuid &id : ids) {
        hub.closeSession(id);
    }
    ids.clear();
    settle();
    EmptyWorkspacePlaceholder *placeholder = stage->emptyWorkspace();
    ASSERT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->geometry(), stage->rect());
    EXPECT_TRUE(stage->visibleEmptyPanes().isEmpty());
    EXPECT_FALSE(stage->addPaneButton()->isVisible());
    EXPECT_EQ(hub.paneGlobalFrames(), published) << "frames stay as last written";

    hub.calls.clear();
    placeholder->workspacesButton()->click();
    placeholder->newTerminalButton()->click();
    ASSERT_EQ(hub.calls.size(), 3);
    EXPECT_EQ(hub.calls[0], QStringLiteral("showWorkspaces"));
    EXPECT_EQ(hub.calls[1], QStringLiteral("newSession"));
    // With no session left the new terminal is selected, whereas the button in an empty pane
    // assigns it to that pane.
    EXPECT_EQ(hub.calls[2], "select " + FakeStageHub::name(hub.sessions().first()->id()));
    ids.append(hub.sessions().first()->id());
    settle();
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_TRUE(stage->card(ids[0])->isVisible());
}

TEST_F(StageTest, DroppedSessionGoesToThePaneUnderThePointer) {
    hub.chooseSplitLayout(SplitLayout::quad);
    settle();
    // Delivers one drop of plain text at a point in stage coordinates and returns whether the
    // stage accepted it.
    const auto drop = [this](const QString &text, QPoint at) {
        QMimeData data;
        data.setText(text);
        QDropEvent event(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The event starts out refused, so a true result can only come from the stage accepting
        // it.
        event.ignore();
        // Straight to the stage: the application delivers drops only while
        // a real drag runs.
        static_cast<QObject *>(stage)->event(&event);
        return event.isAccepted();
    };
    hub.calls.clear();
    EXPECT_TRUE(drop(SessionDragPayload::text(ids[2]), pane(3).center()));
    // The payload is written in upper case; the lower-case copy shows that reading it back does
    // not depend on case.
    EXPECT_TRUE(drop(SessionDragPayload::text(ids[0]).toLower(), pane(1).center()));
    // right() is the last pixel column inside the pane, so two further lands between the panes.
    EXPECT_FALSE(drop(SessionDragPayload::text(ids[1]), QPoint(pane(0).right() + 2, 100))) << "the gap";
    EXPECT_FALSE(drop(QStringLiteral("Terminal 2"), pane(2).center()));
    const QStringList expected{"assignSessionToPane " + FakeStageHub::name(ids[2]) + " 3",
                               "assignSessionToPane " + FakeStageHub::name(ids[0]) + " 1"};
    EXPECT_EQ(hub.calls, expected);
    settle();
    EXPECT_EQ(stage->card(ids[2])->geometry(), pane(3));
    EXPECT_EQ(stage->card(ids[0])->geometry(), pane(1)) << "swapped out of pane 0";
    // Session 0 started in pane 0. The first drop fills pane 3 with session 2; the second moves
    // session 0 to the empty pane 1, and that emptiness goes back to pane 0.
    EXPECT_EQ(hub.split().paneSessionIDs, (QList<QUuid>{kEmpty, ids[0], kEmpty, ids[2]}));

    hub.chooseSplitLayout(SplitLayout::single);
    settle();
    hub.calls.clear();
    EXPECT_FALSE(drop(SessionDragPayload::text(ids[2]), QPoint(500, 300))) << "no drops in single";
    EXPECT_TRUE(hub.calls.isEmpty());
}

TEST_F(StageTest, PaneFramesFollowTheGridAndTheStagesPlaceInTheWindow) {
    EXPECT_TRUE(hub.paneGlobalFrames().isEmpty());
    hub.chooseSplitLayout(SplitLayout::halfHorizontal);
    settle();
    const PaneFrames frames = hub.paneGlobalFrames();
    ASSERT_EQ(frames.size(), 2);
    // The panes end above the add-pane button's band.
    EXPECT_EQ(frames[0], QRectF(kStageX + 2, kStageY + 2, 496.5, 558));
    // Across the stage the parts add up to its width: 2 + 496.5 + 3 + 496.5 + 2 = 1000. Downwards
    // the panes end at 2 + 558 = 560, which leaves 40 for the button's band.
    EXPECT_EQ(frames[1], QRectF(kStageX + 501.5, kStageY + 2, 496.5, 558));

    // An unchanged layout writes nothing.
    const int writes = hub.frameWrites;
    hub.setActiveID(ids[1]);
    settle();
    // Counting writes also catches a rewrite of equal frames, which comparing the frames
    // themselves would miss.
    EXPECT_EQ(hub.frameWrites, writes);

    // A device mirror entering a pane reshapes the row: published at once.
    hub.session(1)->setMode(AppMode::device);
    hub.assignSessionToPane(ids[1], 1);
    settle();
    // The pane's width now follows from its height: 558 * 0.462 = 257.796 in place of 496.5.
    EXPECT_EQ(hub.paneGlobalFrames()[1].width(), 558 * 0.462);

    // A move alone changes no pane's size, yet the published frames are relative to the window and
    // must follow: 230 + 2 = 232.
    stage->move(kStageX + 10, kStageY);
    settle();
    EXPECT_EQ(hub.paneGlobalFrames()[0].x(), kStageX + 12);

    hub.chooseSplitLayout(SplitLayout::single);
    settle();
    EXPECT_TRUE(hub.paneGlobalFrames().isEmpty());
}

TEST_F(StageTest, ClickInAPaneActivatesItsSessionAndStillReachesIt) {
    hub.chooseSplitLayout(SplitLayout::halfHorizontal);
    hub.assignSessionToPane(ids[1], 1);
    // Assigning session 1 made it active, so session 0 is activated again; otherwise the click
    // below would have nothing to change.
    hub.setActiveID(ids[0]);
    settle();
    auto *inner = static_cast<PressCounter *>(content(1));
    hub.calls.clear();
    QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(inner->presses, 1) << "the click is not swallowed";
    EXPECT_EQ(hub.calls, QStringList{"select " + FakeStageHub::name(ids[1])});
    EXPECT_EQ(hub.activeID(), ids[1]);
    settle();
    EXPECT_EQ(stage->placement(ids[1])->zOrder, 2);
    EXPECT_EQ(stage->placement(ids[1])->shadowRadius, 16);

    // A press that becomes a drag (a text selection) is no tap.
    hub.calls.clear();
    auto *left = static_cast<PressCounter *>(content(0));
    QTest::mousePress(left, Qt::LeftButton, {}, QPoint(50, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 80), left->mapToGlobal(QPointF(150, 80)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(left, &move);
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(150, 80));
    // Session 0 is not the active one at this point, so a tap would have recorded a select. The
    // empty list is thus due to the pointer's travel of 100 across and 30 down.
    EXPECT_TRUE(hub.calls.isEmpty());
    EXPECT_EQ(left->presses, 1);

    // In single the visible card is the active one: no select.
    hub.chooseSplitLayout(SplitLayout::single);
    settle();
    hub.calls.clear();
    QTest::mouseClick(content(1), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(hub.calls.isEmpty());
}

TEST_F(StageTest, ActivatedSessionTakesTheKeyboardUnlessAFieldElsewhereHasIt) {
    window.activateWindow();
    // Qt reports hasFocus() only within the active window, so every focus check below depends on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, korvane::test::scaledDeadline(5000)));
    stage->focusActiveCard();
    EXPECT_TRUE(content(0)->hasFocus());
    hub.setActiveID(ids[2]);
    settle();
    EXPECT_TRUE(content(2)->hasFocus()) << "single: the newly shown card";

    QLineEdit field(&window);
    field.show();
    field.setFocus();
    hub.setActiveID(ids[1]);
    settle();
    EXPECT_TRUE(field.hasFocus());
}

TEST_F(StageTest, SplitControlsShowOnlyInASplitAndActOnTheirSession) {
    TerminalCardHost *card = stage->card(ids[0]);
    EXPECT_FALSE(card->dragHandle()->isVisible());
    EXPECT_FALSE(card->removeButton()->isVisible());

    hub.chooseSplitLayout(SplitLayout::quad);
    settle();
    ASSERT_TRUE(card->dragHandle()->isVisible());
    ASSERT_TRUE(card->removeButton()->isVisible());
    EXPECT_EQ(card->dragHandle()->geometry().topLeft(), QPoint(6, 6));
    // QRect's right edge is its last column, x + width - 1. At card width - 7 it leaves six free
    // columns, matching the handle's inset of 6 on the left.
    EXPECT_EQ(card->removeButton()->geometry().topRight(), QPoint(card->width() - 7, 6));
    EXPECT_EQ(card->removeButton()->toolTip(),
              QStringLiteral("Remove this terminal from the split (keeps it open as a tab)"));
    // The caller owns the returned object, since no drag takes it over here.
    const std::unique_ptr<QMimeData> payload(SessionDragHandle::mimeData(ids[0]));
    EXPECT_EQ(payload->text(), SessionDragPayload::text(ids[0]));
    EXPECT_EQ(payload->text(), payload->text().toUpper());

    hub.calls.clear();
    QTest::mouseClick(card->removeButton(), Qt::LeftButton, {}, card->removeButton()->rect().center());
    // Asks only that the call is among those recorded, so anything else the same click records
    // does not matter.
    EXPECT_TRUE(hub.calls.contains("unassignPaneSession " + FakeStageHub::name(ids[0])));
    settle();
    EXPECT_FALSE(card->isVisible()) << "out of the split, still mounted";
    // Session 0 was the only one in the quad, so taking it out empties all four panes.
    EXPECT_EQ(stage->visibleEmptyPanes().size(), 4);
}

TEST(TerminalContextMenu, EachItemCallsItsHubOperation) {
    FakeStageHub hub;
    const QUuid a = hub.openSession()->id();
    const QUuid b = hub.openSession()->id();
    const QString A = FakeStageHub::name(a);
    const QString B = FakeStageHub::name(b);
    const SplitState single;
    const SplitState sideBySide{SplitLayout::halfHorizontal, {a, b}, 1, 2};
    const SplitState quadWithoutB{SplitLayout::quad, {a, kEmpty, kEmpty, kEmpty}, 2, 2};
    // Close has several outcomes: a session shown in a pane goes through closePaneFromSplit, while
    // one in the single layout, or open but in no pane of the split, goes through closeSession.
    const struct {
        SplitState split;
        QUuid session;
        QStringList path; // menu titles down to the item
        QString call;
    } cases[] = {
        {single, b, {"Focus"}, "select " + B},
        {single, b, {"Split", "Side by side"}, "chooseSplitLayout halfHorizontal"},
        {single, a, {"Split", "Stacked"}, "chooseSplitLayout halfVertical"},
        {single, a, {"Split", "Quad"}, "chooseSplitLayout quad"},
        {single, a, {"Close"}, "closeSession " + A},
        {sideBySide, b, {"Split", "Add a pane"}, "addPane"},
        {sideBySide, b, {"Pop out of split"}, "unassignPaneSession " + B},
        {sideBySide, b, {"Unsplit"}, "chooseSplitLayout single"},
        {sideBySide, b, {"Close"}, "closePaneFromSplit " + B},
        {quadWithoutB, b, {"Close"}, "closeSession " + B},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.path.join(" > ") + " → " + c.call).toStdString());
        hub.setSplit(c.split);
        hub.setActiveID(a);
        // Cleared after the state is set up, so that the list holds what the menu item did and
        // nothing from the preparation.
        hub.calls.clear();
        std::unique_ptr<QMenu> menu(
            TerminalContextMenu::build(hub, c.session, TerminalContextMenu::Options(), nullptr));
        QMenu *level = menu.get();
        QAction *chosen = nullptr;
        for (const QString &title : c.path) {
            // Reset at each level, so a missing title fails the assertion below instead of leaving
            // the parent's action to be triggered.
            chosen = nullptr;
            for (QAction *action : level->actions()) {
                if (action->text() == title) {
                    chosen = action;
                }
            }
            ASSERT_NE(chosen, nullptr) << title.toStdString();
            if (chosen->menu()) {
                // Goes down one level: for "Split" then "Side by side", the first title opens the
                // submenu in which the second is looked up.
                level = chosen->menu();
            }
        }
        // trigger() runs the action without the menu being shown, so no popup or event loop is
        // involved.
        chosen->trigger();
        EXPECT_EQ(hub.calls, QStringList{c.call});
    }
}

TEST(TerminalContextMenu, MenuShowsTheModelsItemsWithRenameAndClose) {
    FakeStageHub hub;
    const QUuid a = hub.openSession()->id();
    const QUuid b = hub.openSession()->id();
    hub.setSplit({SplitLayout::halfHorizontal, {a, b}, 1, 2});
    const auto titles = [](const QMenu &menu) {
        QStringList list;
        for (QAction *action : menu.actions()) {
            list.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        }
        return list;
    };

    int renames = 0;
    TerminalContextMenu::Options rowOptions;
    // Turning canClose off drops Close together with the separator before it, and setting onRename
    // adds the Rename item.
    rowOptions.canClose = false;
    rowOptions.onRename = [&renames] { ++renames; };
    std::unique_ptr<QMenu> row(TerminalContextMenu::build(hub, b, rowOptions, nullptr));
    EXPECT_EQ(titles(*row), (QStringList{"Focus", "Rename", "---", "Split", "Pop out of split", "Unsplit"}));
    row->actions()[1]->trigger();
    EXPECT_EQ(renames, 1);

    std::unique_ptr<QMenu> card(TerminalContextMenu::build(hub, a, TerminalContextMenu::Options(), nullptr));
    // With neither Focus nor Rename ahead of it, the list begins with its separator, so Split is
    // at index 1 below.
    EXPECT_EQ(titles(*card), (QStringList{"---", "Split", "Pop out of split", "Unsplit", "---", "Close"}));
    EXPECT_EQ(titles(*card->actions()[1]->menu()),
              (QStringList{"Side by side", "Stacked", "Quad", "---", "Add a pane"}));
    EXPECT_TRUE(card->actions().last()->property("destructive").toBool());
}
