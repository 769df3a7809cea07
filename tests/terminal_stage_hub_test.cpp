// The stage and its controls over the real session hub, with bash in every
// card: the picker, an empty pane's "New terminal", a drop, the pane frames
// the sidebar's drags read, and "Close" from a card's menu.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Views/CapsuleButton.h"
#include "Views/EmptyPanePlaceholder.h"
#include "Views/IBeamTerminalView.h"
#include "Views/SessionDragPayload.h"
#include "Views/SessionStoreStageHub.h"
#include "Views/SplitLayoutPicker.h"
#include "Views/TerminalContextMenu.h"
#include "Views/TerminalStage.h"
#include "support/HubHome.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

#include <csignal>

using namespace korvane;
using korvane::test::HubHome;
using korvane::test::waitUntil;

namespace {

class StageOverHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub = home.launch();
        stageHub = std::make_unique<SessionStoreStageHub>(*hub);
        window.resize(1220, 640);
        stage = new TerminalStage(*stageHub, TerminalCardHost::terminalContent(), &window);
        stage->setGeometry(220, 40, 1000, 600);
        picker = new SplitLayoutPicker(*stageHub, &window);
        window.show();
        settle();
    }

    void TearDown() override {
        hub->shutdownAll();
        delete stage;
        hub.reset();
    }

    void settle() {
        stage->layoutNow();
        ASSERT_TRUE(waitUntil([this] { return stage->isSettled(); }));
    }

    TerminalViewModel *session(int i) const { return hub->sessions().at(i); }
    pid_t shellPID(const TerminalViewModel *session) const { return session->bridge().shellProcessID(); }
    QRect pane(int i) const { return stage->currentLayout().paneRects(stage->size()).paneRects.at(i).toRect(); }

    HubHome home;
    std::unique_ptr<SessionStore> hub;
    std::unique_ptr<SessionStoreStageHub> stageHub;
    QWidget window;
    TerminalStage *stage = nullptr;
    SplitLayoutPicker *picker = nullptr;
};

} // namespace

TEST_F(StageOverHubTest, SplitFillDropAndCloseAPane) {
    ASSERT_EQ(hub->sessions().size(), 1);
    TerminalViewModel *first = session(0);
    ASSERT_TRUE(waitUntil([&] { return shellPID(first) > 0; })) << "the first card starts its shell";
    const pid_t firstShell = shellPID(first);

    picker->choose(SplitLayout::quad);
    settle();
    EXPECT_EQ(hub->split().layout, SplitLayout::quad);
    EXPECT_EQ(stage->card(first->id())->geometry(), pane(0));
    ASSERT_EQ(stage->visibleEmptyPanes().size(), 3);

    // "New terminal" in pane 2 opens a plain terminal there.
    EmptyPanePlaceholder *pane2 = nullptr;
    for (EmptyPanePlaceholder *candidate : stage->visibleEmptyPanes()) {
        if (candidate->paneIndex() == 2) {
            pane2 = candidate;
        }
    }
    ASSERT_NE(pane2, nullptr);
    pane2->newTerminalButton()->click();
    settle();
    ASSERT_EQ(hub->sessions().size(), 2);
    TerminalViewModel *second = session(1);
    EXPECT_EQ(hub->split().paneSessionIDs.value(2), second->id());
    EXPECT_EQ(hub->activeID(), second->id());
    EXPECT_EQ(second->mode(), AppMode::infinity);
    EXPECT_EQ(stage->card(second->id())->geometry(), pane(2));
    ASSERT_TRUE(waitUntil([&] { return shellPID(second) > 0; }));
    const pid_t secondShell = shellPID(second);

    // The frames the sidebar's row drags read name the pane under a point.
    const QPoint inPane3 = stage->mapTo(&window, pane(3).center());
    EXPECT_EQ(hub->paneIndexAtGlobalPoint(inPane3), std::optional<int>(3));

    // Dropping the first session onto pane 3 moves it there.
    QMimeData data;
    data.setText(SessionDragPayload::text(first->id()));
    QDropEvent drop(pane(3).center(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    static_cast<QObject *>(stage)->event(&drop);
    EXPECT_TRUE(drop.isAccepted());
    settle();
    EXPECT_EQ(hub->split().paneSessionIDs,
              (QList<QUuid>{SplitState::emptyPane(), SplitState::emptyPane(), second->id(), first->id()}));
    EXPECT_EQ(hub->activeID(), first->id());
    EXPECT_EQ(stage->card(first->id())->geometry(), pane(3));

    // "Close" from the second card's menu closes its pane and the session
    // (which is deleted: from here on only its id is used).
    const QUuid secondID = second->id();
    std::unique_ptr<QMenu> menu(
        TerminalContextMenu::build(*stageHub, secondID, TerminalContextMenu::Options(), nullptr));
    QAction *close = menu->actions().last();
    ASSERT_EQ(close->text(), QStringLiteral("Close"));
    close->trigger();
    settle();
    ASSERT_EQ(hub->sessions().size(), 1);
    EXPECT_EQ(stage->card(secondID), nullptr);
    EXPECT_EQ(hub->split().layout, SplitLayout::custom);
    EXPECT_EQ(hub->split().customCols, 3) << "a closed pane collapses the grid into one row";
    EXPECT_TRUE(waitUntil([&] { return ::kill(secondShell, 0) != 0; })) << "its shell ended";
    EXPECT_EQ(shellPID(first), firstShell);
    EXPECT_EQ(::kill(firstShell, 0), 0);
    EXPECT_TRUE(stage->card(first->id())->isVisible());
}
