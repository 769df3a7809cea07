// The hub's split panes and device panes, over a hub launched in a home of
// the test's own.
#include "Models/SessionStore.h"
#include "Services/DeviceTarget.h"
#include "support/LaunchedHub.h"
#include "support/PretendBuiltScreens.h"

#include <gtest/gtest.h>

#include <map>

using namespace korvane;

namespace {

// Exercises the hub's panes by spelling them as short strings: sessions get letters in the order
// the fixture first sees them, and a layout such as "A.CB" reads as four panes with the second one
// empty. Tests bring the hub to a known state, call one split or device operation, then compare
// the panes, the open sessions and the active one. When the hub itself opens a session, openUntil
// must run before the comparison to give the newcomer its letter, or it is spelled "?". Letters
// outlive their sessions, which lets tests recognise the id of a closed one.
class SplitTest : public korvane::test::LaunchedHub {
protected:
    // Opens sessions until there are `count`, the last one active.
    void openUntil(int count) {
        // With enough sessions already open this adds none, and the call serves only to name those
        // the hub opened by itself.
        while (hub->sessions().size() < count) {
            hub->newSession();
        }
        for (qsizetype i = 0; i < hub->sessions().size(); ++i) {
            if (!names.count(idOf(int(i)))) {
                // The right side of the assignment is evaluated first, so the size is read before
                // the new entry is inserted: the first session gets A, and with two names stored
                // the next gets C.
                names[idOf(int(i))] = QChar(char16_t(u'A' + names.size()));
            }
        }
    }

    QUuid idOf(int index) const { return hub->sessions().at(index)->id(); }
    QUuid named(char16_t letter) const {
        for (const auto &[id, name] : names) {
            if (name == QChar(letter)) {
                return id;
            }
        }
        // An unknown letter yields a fresh id that matches no session. A null id would not do,
        // because it stands for an empty pane.
        return QUuid::createUuid();
    }

    // The panes spelled with one letter per session: "." for an empty pane,
    // "?" for an id of no session the test opened.
    QString panes() const { return spelled(hub->split().paneSessionIDs); }
    QString spelled(const QList<QUuid> &ids) const {
        QString text;
        for (const QUuid &id : ids) {
            const auto found = names.find(id);
            text.append(id.isNull() ? QChar(u'.') : found == names.end() ? QChar(u'?') : found->second);
        }
        return text;
    }
    QString open() const {
        QList<QUuid> ids;
        for (const TerminalViewModel *session : hub->sessions()) {
            ids.append(session->id());
        }
        return spelled(ids);
    }
    // Spelling gives exactly one character per id, so there is always a first one; with no active
    // session it is a dot.
    QChar activeName() const { return spelled({hub->activeID()}).at(0); }

    void setPanes(SplitLayout layout, const QString &letters) {
        QList<QUuid> wanted;
        for (QChar c : letters) {
            wanted.append(c == u'.' ? SplitState::emptyPane() : named(c.unicode()));
        }
        // Choosing a layout already puts the active session in the first pane, so the steps below
        // must both fill and clear. Assigning also activates, which leaves the last session
        // assigned active; a test that needs another one selects it afterwards.
        hub->chooseSplitLayout(layout);
        for (int i = 0; i < wanted.size(); ++i) {
            if (!wanted[i].isNull()) {
                hub->assignSessionToPane(wanted[i], i);
            }
        }
        // Clears what the layout choice left where a dot is wanted. For ".B" with A active the
        // panes go from "A." to "AB" and then to ".B".
        for (int i = 0; i < wanted.size(); ++i) {
            if (wanted[i].isNull() && !hub->split().paneSessionIDs[i].isNull()) {
                hub->unassignPaneSession(hub->split().paneSessionIDs[i]);
            }
        }
        ASSERT_EQ(panes(), letters);
    }

    // Entries are not removed when a session closes, so a letter is not given twice while one hub
    // is in use.
    std::map<QUuid, QChar> names;
};

TEST_F(SplitTest, SetSplitLayoutFillsThePanesOpeningSessionsAndChooseDoesNot) {
    openUntil(2);
    // The active session takes the first pane. Without this B would be active and the grid would
    // read "BACD".
    hub->select(named(u'A'));
    hub->setSplitLayout(SplitLayout::quad);
    // The hub has already opened the two missing sessions; this gives them the letters C and D.
    openUntil(4);
    EXPECT_EQ(panes(), "ABCD");
    EXPECT_EQ(activeName(), u'D') << "the last session opened to fill the grid is active";

    hub->setSplitLayout(SplitLayout::single);
    EXPECT_EQ(panes(), "");
    hub->chooseSplitLayout(SplitLayout::quad);
    // The active session D fills the first pane and the rest stay empty, although A, B and C are
    // open.
    EXPECT_EQ(panes(), "D...");
    EXPECT_EQ(hub->sessions().size(), 4) << "choosing a layout opens no session";
    EXPECT_EQ(hub->split().layout, SplitLayout::quad);
}

TEST_F(SplitTest, SetSplitLayoutShowsTheActiveAndTheFirstOthersInListOrder) {
    openUntil(6);
    hub->select(named(u'C'));
    hub->setSplitLayout(SplitLayout::quad);
    // The active C comes first, then A, B and D in list order; E and F find no pane.
    EXPECT_EQ(panes(), "CABD");
    EXPECT_EQ(hub->sessions().size(), 6);
    EXPECT_EQ(activeName(), u'C');
}

TEST_F(SplitTest, CustomGridsAreClampedToOneToFour) {
    openUntil(1);
    // Zero rows become one and nine columns become four, which makes four panes.
    hub->chooseCustomGrid(0, 9);
    EXPECT_EQ(hub->split().layout, SplitLayout::custom);
    EXPECT_EQ(hub->split().customRows, 1);
    EXPECT_EQ(hub->split().customCols, 4);
    EXPECT_EQ(panes(), "A...");
    // Unlike choosing a grid, setting one fills it: two panes and one session make the hub open a
    // second.
    hub->setCustomGrid(2, 1);
    openUntil(2);
    EXPECT_EQ(panes(), "AB");
}

TEST_F(SplitTest, AddPaneGrowsSingleToHalfToRowOfThreeToQuadAndNoFurther) {
    openUntil(1);
    // Each step starts from the result of the one before. The rows and columns are kept up to date
    // for the preset layouts too, and the last step repeats the quad to show that it no longer
    // grows.
    const struct {
        SplitLayout layout;
        int rows;
        int cols;
        const char *panes;
    } steps[] = {
        {SplitLayout::halfHorizontal, 1, 2, "A."},
        {SplitLayout::custom, 1, 3, "A.."},
        {SplitLayout::quad, 2, 2, "A..."},
        {SplitLayout::quad, 2, 2, "A..."},
    };
    for (const auto &step : steps) {
        hub->addPane();
        EXPECT_EQ(hub->split().layout, step.layout) << step.panes;
        EXPECT_EQ(hub->split().customRows, step.rows) << step.panes;
        EXPECT_EQ(hub->split().customCols, step.cols) << step.panes;
        EXPECT_EQ(panes(), step.panes);
    }
    EXPECT_TRUE(hub->splitMotion().isAnimated());

    hub->chooseSplitLayout(SplitLayout::halfVertical);
    hub->addPane();
    EXPECT_EQ(hub->split().layout, SplitLayout::custom);
    EXPECT_EQ(hub->split().customCols, 3);

    hub->chooseCustomGrid(2, 3);
    hub->addPane();
    EXPECT_EQ(hub->split().paneCount(), 6) << "a grid of six panes does not grow";
    EXPECT_EQ(hub->sessions().size(), 1) << "new panes are empty";
}

TEST_F(SplitTest, ClosingAPaneOfAQuadLeavesOneRowOfThree) {
    openUntil(4);
    hub->select(named(u'A'));
    hub->setSplitLayout(SplitLayout::quad);
    ASSERT_EQ(panes(), "ABCD");
    // Closing a pane this way also closes its session, so B disappears from the open sessions as
    // well as from the panes.
    hub->closePaneFromSplit(named(u'B'));
    EXPECT_EQ(hub->split().layout, SplitLayout::custom);
    EXPECT_EQ(hub->split().customRows, 1);
    EXPECT_EQ(hub->split().customCols, 3);
    EXPECT_EQ(panes(), "ACD");
    EXPECT_EQ(open(), "ACD");
    EXPECT_EQ(activeName(), u'A');

    hub->closePaneFromSplit(named(u'A'));
    EXPECT_EQ(hub->split().layout, SplitLayout::halfHorizontal);
    EXPECT_EQ(panes(), "CD");
    EXPECT_EQ(activeName(), u'C') << "the closed active pane hands over to the first remaining pane";
}

TEST_F(SplitTest, ClosingAPaneOfAHalfSplitLeavesTheSurvivorActive) {
    // In each case the session in the first pane is active before the close. With "A." and two
    // sessions, closing A leaves only an empty pane, so B takes over from outside the split; with
    // A alone, the split goes and the session stays.
    const struct {
        const char *name;
        int sessions;
        const char *split;
        char16_t closed;
        char16_t active;
        const char *open;
    } cases[] = {
        {"the other pane's session survives", 3, "AB", u'A', u'B', "BC"},
        {"also when the closed one was not active", 3, "BA", u'A', u'B', "BC"},
        {"an empty pane never becomes active", 2, "A.", u'A', u'B', "B"},
        {"the only session stays open", 1, "A.", u'A', u'A', "A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hub = home.launch();
        // Each case has a new hub with new ids. Old names left in place would make its first
        // session start after the letters already used.
        names.clear();
        openUntil(c.sessions);
        hub->select(named(u'A'));
        setPanes(SplitLayout::halfHorizontal, QString::fromLatin1(c.split));
        // Setting the panes left the last assigned session active, B for "AB", so the first pane's
        // session is selected again.
        hub->select(named(c.split[0] == '.' ? u'A' : char16_t(c.split[0])));
        hub->closePaneFromSplit(named(c.closed));
        EXPECT_EQ(hub->split().layout, SplitLayout::single);
        EXPECT_EQ(panes(), "");
        EXPECT_EQ(activeName(), QChar(c.active));
        EXPECT_EQ(open(), c.open);
    }
}

TEST_F(SplitTest, AStaleIdNeverBecomesActive) {
    openUntil(3);
    hub->select(named(u'A'));
    setPanes(SplitLayout::halfHorizontal, "AC");
    hub->closeSession(named(u'C')); // outside the split: its pane keeps the id
    ASSERT_EQ(panes(), "AC");
    // The surviving pane still holds the id of the closed C. The hub must not hand over to it and
    // takes B, which is open but in no pane.
    hub->closePaneFromSplit(named(u'A'));
    EXPECT_EQ(activeName(), u'B');
    EXPECT_EQ(open(), "B");
}

TEST_F(SplitTest, ClosingInTheSingleLayoutClosesTheSession) {
    openUntil(2);
    hub->closePaneFromSplit(named(u'B'));
    EXPECT_EQ(open(), "A");
    EXPECT_EQ(hub->split().layout, SplitLayout::single);
}

TEST_F(SplitTest, ClosingTheLastSessionResetsTheSplit) {
    openUntil(1);
    hub->addPane();
    hub->closeSession(named(u'A'));
    EXPECT_TRUE(hub->sessions().isEmpty());
    EXPECT_EQ(hub->split().layout, SplitLayout::single);
    EXPECT_EQ(panes(), "");
}

TEST_F(SplitTest, AssigningASessionToAPaneSwapsOrPadsAndActivates) {
    openUntil(5);
    hub->select(named(u'A'));
    setPanes(SplitLayout::quad, "ABCD");
    // The steps build on each other. In the last one "EBAD" is first padded to "EBAD..", then B
    // moves from pane 1 to pane 5 and leaves its old pane empty.
    const struct {
        char16_t session;
        int pane;
        const char *panes;
    } steps[] = {
        {u'A', 2, "CBAD"},   // shown elsewhere: the two panes swap
        {u'E', 0, "EBAD"},   // not shown: it replaces what pane 0 showed
        {u'B', 5, "E.AD.B"}, // padded to six first, then swapped with the empty pane
    };
    for (const auto &step : steps) {
        hub->assignSessionToPane(named(step.session), step.pane);
        EXPECT_EQ(panes(), step.panes);
        EXPECT_EQ(activeName(), QChar(step.session));
    }
    EXPECT_EQ(hub->split().layout, SplitLayout::quad) << "the layout is not changed";

    // An id of no session and a negative pane index are both ignored: the panes stay as they were.
    hub->assignSessionToPane(QUuid::createUuid(), 0);
    hub->assignSessionToPane(named(u'C'), -1);
    EXPECT_EQ(panes(), "E.AD.B");
}

TEST_F(SplitTest, UnassigningEmptiesThePaneAndKeepsTheSession) {
    openUntil(3);
    hub->select(named(u'A'));
    setPanes(SplitLayout::halfHorizontal, "AB");
    // C is open but in no pane, so there is nothing to empty.
    hub->unassignPaneSession(named(u'C'));
    EXPECT_EQ(panes(), "AB");
    hub->unassignPaneSession(named(u'B'));
    EXPECT_EQ(panes(), "A.");
    EXPECT_EQ(open(), "ABC");
}

TEST_F(SplitTest, PaneUnderAPoint) {
    openUntil(2);
    hub->setPaneGlobalFrames({{0, QRectF(0, 0, 100, 50)}, {1, QRectF(100, 0, 100, 50)}});
    // The point lies inside the first frame, yet the single layout has no panes to hit, whatever
    // frames were reported.
    EXPECT_EQ(hub->paneIndexAtGlobalPoint({10, 10}), std::nullopt) << "single layout";
    hub->chooseSplitLayout(SplitLayout::halfHorizontal);
    EXPECT_EQ(hub->paneIndexAtGlobalPoint({0, 0}), 0);
    EXPECT_EQ(hub->paneIndexAtGlobalPoint({99.5, 49}), 0);
    // Left and top edges belong to a pane, right and bottom edges do not. QRectF::contains counts
    // all its edges as inside and would find both panes at x = 100.
    EXPECT_EQ(hub->paneIndexAtGlobalPoint({100, 10}), 1) << "a shared edge belongs to the pane it starts";
    EXPECT_EQ(hub->paneIndexAtGlobalPoint({150, 50}), std::nullopt);
    EXPECT_EQ(hub->paneIndexAtGlobalPoint({200, 10}), std::nullopt);
}

TEST_F(SplitTest, OnScreenSessionsSkipEmptyAndClosedPanes) {
    openUntil(3);
    EXPECT_EQ(hub->onScreenSessions(), QList<TerminalViewModel *>{hub->active()});
    hub->select(named(u'A'));
    setPanes(SplitLayout::quad, "A.CB");
    // The third pane keeps the closed session's id, so the list must leave out this pane as well
    // as the empty one. What remains follows the panes' order.
    hub->closeSession(named(u'C'));
    const QList<TerminalViewModel *> shown = hub->onScreenSessions();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->id(), named(u'A'));
    EXPECT_EQ(shown[1]->id(), named(u'B'));
}

TEST_F(SplitTest, DeviceSplitsOpenBesideATerminalAndCloseBackToIt) {
    openUntil(1);
    const DeviceTarget pixel{"Pixel_8", "Pixel 8", DeviceTarget::Platform::android, true};
    hub->openDeviceSplit(pixel);
    openUntil(2);
    EXPECT_EQ(hub->split().layout, SplitLayout::halfHorizontal);
    EXPECT_EQ(panes(), "AB");
    EXPECT_EQ(activeName(), u'B');
    TerminalViewModel *device = hub->sessions().at(1);
    EXPECT_EQ(device->title(), "Pixel 8");
    EXPECT_EQ(device->mode(), AppMode::device);
    EXPECT_EQ(device->deviceTarget(), pixel);

    hub->select(named(u'A'));
    // The same device is asked for again with the terminal active; the session already showing it
    // is found and no third one opens.
    hub->openDeviceSplit(pixel);
    EXPECT_EQ(hub->sessions().size(), 2) << "the device's pane is reused";
    EXPECT_EQ(panes(), "AB");

    hub->closeDevicePane(named(u'B'));
    EXPECT_EQ(hub->split().layout, SplitLayout::single);
    EXPECT_EQ(activeName(), u'A');
    EXPECT_EQ(open(), "A");
}

TEST_F(SplitTest, WithOnlyDeviceSessionsANewTerminalIsOpened) {
    openUntil(1);
    TerminalViewModel *only = hub->sessions().first();
    only->setMode(AppMode::device);
    only->setDeviceTarget(DeviceTarget{"sim-1", "iPhone", DeviceTarget::Platform::ios, true});
    // The only session already shows this device, so it is reused in the right pane and a terminal
    // is opened to stand beside it. That newcomer is second in the session list, hence the letter
    // B on the left.
    hub->openDeviceSplit(*only->deviceTarget());
    openUntil(2);
    EXPECT_EQ(panes(), "BA") << "a new terminal takes the left pane";
    EXPECT_EQ(hub->sessions().at(1)->mode(), AppMode::infinity)
        << "although new sessions restore the device mode stored last";

    hub->closeDevicePane(named(u'A'));
    EXPECT_EQ(open(), "B");
    EXPECT_EQ(activeName(), u'B');

    // The device session alone: a new terminal opens and becomes active.
    hub->sessions().first()->setMode(AppMode::device);
    // The count alone would not show the replacement, since one session is open before and after;
    // the changed active id does.
    hub->closeDevicePane(named(u'B'));
    openUntil(1);
    EXPECT_EQ(hub->sessions().size(), 1);
    EXPECT_NE(hub->activeID(), named(u'B'));
    EXPECT_EQ(hub->active()->mode(), AppMode::infinity);
    EXPECT_EQ(hub->split().layout, SplitLayout::single);
}

TEST_F(SplitTest, EnsureTerminalPanesTurnsWebAndDeviceSessionsIntoTerminals) {
    test::PretendBuiltScreens screens;
    openUntil(4);
    const AppMode modes[] = {AppMode::web, AppMode::device, AppMode::goal, AppMode::infinity};
    for (int i = 0; i < 4; ++i) {
        hub->sessions().at(i)->setMode(modes[i]);
    }
    hub->sessions().at(1)->setDeviceTarget(DeviceTarget{"d", "D", DeviceTarget::Platform::ios, true});
    // Both the mode and the device target have to be reset: a session turned back into a terminal
    // keeps no device.
    SessionStore::ensureTerminalPanes(hub->sessions());
    EXPECT_EQ(hub->sessions().at(0)->mode(), AppMode::infinity);
    EXPECT_EQ(hub->sessions().at(1)->mode(), AppMode::infinity);
    EXPECT_EQ(hub->sessions().at(1)->deviceTarget(), std::nullopt);
    EXPECT_EQ(hub->sessions().at(2)->mode(), AppMode::goal) << "goal sessions are left alone";
}

} // namespace
