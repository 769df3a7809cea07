// The split-layout picker on the offscreen platform, over a recording hub.
#include "Views/SplitLayoutPicker.h"
#include "support/FakeStageHub.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

using namespace korvane;
using korvane::test::FakeStageHub;

namespace {

// Fixture with an open session on the recording hub and the picker already shown, so a test's
// first action is a real choice. The hub writes each layout call it receives into `calls`, and the
// tests compare that list to see what the picker asked for.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub.openSession();
        picker.show();
    }

    FakeStageHub hub;
    // Declared after the hub because it is built from it: members are destroyed in reverse order,
    // so the picker goes first.
    SplitLayoutPicker picker{hub};
};

} // namespace

TEST_F(PickerTest, MenuListsEveryLayoutAndEachChoiceCallsTheHub) {
    QStringList titles;
    for (QAction *action : picker.menu()->actions()) {
        titles.append(action->text());
        EXPECT_FALSE(action->isCheckable()) << "no mark for the layout in force";
    }
    EXPECT_EQ(titles, (QStringList{"Single", "Side by Side", "Stacked", "Quad", "Custom Grid"}));
    EXPECT_EQ(picker.toolTip(), QStringLiteral("Split terminals into a grid"));

    // Stops at 4 because index 4 is Custom Grid, which opens the popover and is checked on its own
    // below.
    for (int i = 0; i < 4; ++i) {
        picker.menu()->actions()[i]->trigger();
    }
    picker.menu()->actions()[3]->trigger(); // again: the hub re-seeds the panes
    EXPECT_EQ(hub.calls,
              (QStringList{"chooseSplitLayout single", "chooseSplitLayout halfHorizontal",
                           "chooseSplitLayout halfVertical", "chooseSplitLayout quad", "chooseSplitLayout quad"}));

    hub.calls.clear();
    picker.menu()->actions()[4]->trigger();
    EXPECT_TRUE(picker.showsCustom()) << "Custom Grid only opens the popover";
    EXPECT_TRUE(hub.calls.isEmpty());
}

TEST_F(PickerTest, CustomGridStartsAtTwoByTwoAndAppliesTheSteppers) {
    // The hub is given a 3 by 4 grid first, so the 2 by 2 expected below can't have come from it.
    hub.setSplit({SplitLayout::custom, {}, 3, 4});
    picker.choose(SplitLayout::custom);
    CustomGridPopover *popover = picker.customPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->rows(), 2) << "never loaded from the hub's grid";
    EXPECT_EQ(popover->cols(), 2);
    EXPECT_EQ(popover->summary()->text(), QString::fromUtf8("2 × 2 = 4 panes"));

    // The steppers stop at 1 and 4.
    popover->rowsStepper()->setValue(0);
    // Both values lie outside the range and are pulled to the nearest bound: 0 becomes 1 and 9
    // becomes 4, hence 1 × 4.
    popover->colsStepper()->setValue(9);
    EXPECT_EQ(popover->summary()->text(), QString::fromUtf8("1 × 4 = 4 panes"));
    popover->rowsStepper()->stepDown();
    EXPECT_EQ(popover->rows(), 1);
    popover->rowsStepper()->setValue(4);
    EXPECT_EQ(popover->summary()->text(), QString::fromUtf8("4 × 4 = 16 panes"));
    popover->rowsStepper()->setValue(3);
    popover->colsStepper()->setValue(2);
    EXPECT_EQ(popover->summary()->text(), QString::fromUtf8("3 × 2 = 6 panes"));

    // Dismissed without Apply: nothing changes, the values stay.
    popover->close();
    ASSERT_TRUE(korvane::test::waitUntil([this] { return !picker.showsCustom(); }));
    EXPECT_TRUE(hub.calls.isEmpty());
    picker.choose(SplitLayout::custom);
    // Fetched again because the popover was closed; whichever object comes back must still hold
    // the 3 and 2 set before.
    popover = picker.customPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->rows(), 3);
    EXPECT_EQ(popover->cols(), 2);

    popover->applyButton()->click();
    // The whole list is compared, so this also shows that stepping and dismissing sent nothing
    // earlier.
    EXPECT_EQ(hub.calls, QStringList{"chooseCustomGrid 3 2"});
    EXPECT_FALSE(picker.showsCustom());
    EXPECT_EQ(hub.split().layout, SplitLayout::custom);
}
