/*
 * Checks how pane rectangles become window coordinates and when they are worth publishing. The
 * layout computes rectangles relative to the stage, the stage's origin is added, and the result is
 * compared with the frames published last: a difference gives the new frames, equality gives
 * nothing. The single layout counts as having no frames at all.
 */
#include "Views/PaneFramePublishing.h"
#include "support/PaneIDs.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using korvane::AppMode;
using korvane::PaneFramePublishing;
using korvane::PaneFrames;
using korvane::PaneRects;
using korvane::SplitLayout;
using korvane::SplitState;
using korvane::StageSession;
using korvane::TerminalStageLayout;

namespace {

using korvane::test::panes::A;
using korvane::test::panes::B;

// Sessions may be left out when their modes do not matter; a device session changes the width of
// its column.
PaneRects rectsOf(SplitLayout layout, QSizeF stage, QList<StageSession> sessions = {}) {
    return TerminalStageLayout(SplitState{layout, {A, B}, 2, 2}, std::move(sessions)).paneRects(stage);
}

} // namespace

TEST(PaneFramePublishing, FramesAreThePanesMovedToTheStagesPlaceInTheWindow) {
    const PaneFrames frames = PaneFramePublishing::globalFrames(SplitLayout::quad, QPointF(220.5, 38),
                                                                rectsOf(SplitLayout::quad, {760, 622}));
    // Across, 2 + 376.5 + 3 + 376.5 + 2 fills the 760, and down, 2 + 307.5 + 3 + 307.5 + 2 fills
    // the 622. Pane 0 therefore starts at 220.5 + 2 = 222.5 and pane 1 at 222.5 + 376.5 + 3 = 602.
    // Fractions are kept, not rounded to whole points.
    const PaneFrames expected{
        {0, QRectF(222.5, 40, 376.5, 307.5)},
        {1, QRectF(602, 40, 376.5, 307.5)},
        {2, QRectF(222.5, 350.5, 376.5, 307.5)},
        {3, QRectF(602, 350.5, 376.5, 307.5)},
    };
    EXPECT_EQ(frames, expected);
    EXPECT_TRUE(PaneFramePublishing::globalFrames(SplitLayout::single, QPointF(220, 38),
                                                  rectsOf(SplitLayout::single, {760, 622}))
                    .isEmpty());
}

TEST(PaneFramePublishing, PublishesExactlyWhenAPaneRectangleChanges) {
    const QSizeF stage(760, 622);
    const QPointF origin(220, 38);
    const PaneRects sideBySide = rectsOf(SplitLayout::halfHorizontal, stage);
    const PaneFrames current = PaneFramePublishing::globalFrames(SplitLayout::halfHorizontal, origin, sideBySide);
    // Same stage and origin as the baseline, but a device in A reshapes the columns, so the
    // rectangles differ although nothing was moved or resized.
    const QList<StageSession> deviceInA{{A, AppMode::device}, {B, AppMode::infinity}};
    // Each row is compared with `current`, the side-by-side frames. Shifts of 0.4 and 0.6 of a
    // point already count as changes, and going back to single publishes because the empty result
    // differs from the two frames held.
    const struct {
        const char *name;
        SplitLayout layout;
        QPointF origin;
        PaneRects rects;
        bool publishes;
    } cases[] = {
        {"unchanged layout", SplitLayout::halfHorizontal, origin, sideBySide, false},
        {"stage moved less than a point", SplitLayout::halfHorizontal, QPointF(220.4, 38), sideBySide, true},
        {"stage resized less than a point", SplitLayout::halfHorizontal, origin,
         rectsOf(SplitLayout::halfHorizontal, {760.6, 622}), true},
        {"a pane's session became a device mirror", SplitLayout::halfHorizontal, origin,
         rectsOf(SplitLayout::halfHorizontal, stage, deviceInA), true},
        {"another layout", SplitLayout::halfVertical, origin, rectsOf(SplitLayout::halfVertical, stage), true},
        {"back to single", SplitLayout::single, origin, rectsOf(SplitLayout::single, stage), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PaneFrames> published =
            PaneFramePublishing::framesToPublish(current, c.layout, c.origin, c.rects);
        ASSERT_EQ(published.has_value(), c.publishes);
        if (published) {
            EXPECT_EQ(*published, PaneFramePublishing::globalFrames(c.layout, c.origin, c.rects));
            // Once written, the same pass publishes nothing more.
            EXPECT_EQ(PaneFramePublishing::framesToPublish(*published, c.layout, c.origin, c.rects), std::nullopt);
        }
    }
}

TEST(PaneFramePublishing, SingleLayoutEmptiesTheFramesOnce) {
    const PaneRects single = rectsOf(SplitLayout::single, {760, 622});
    // An empty set of frames is a real result here and differs from nullopt: it tells the holder
    // to drop the old frame.
    const std::optional<PaneFrames> cleared = PaneFramePublishing::framesToPublish(
        PaneFrames{{0, QRectF(0, 0, 10, 10)}}, SplitLayout::single, QPointF(220, 38), single);
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->isEmpty());
    // The origin has moved, but empty frames have no position, so there is nothing new to publish.
    EXPECT_EQ(PaneFramePublishing::framesToPublish({}, SplitLayout::single, QPointF(300, 60), single), std::nullopt);
}
