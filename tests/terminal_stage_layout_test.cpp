/*
 * Checks by arithmetic alone, with no widget made, how a stage is cut into panes and how each card
 * is placed in them. The tests build a SplitState, pair it with a session list in a
 * TerminalStageLayout, and read either its own answers or the PaneRects it returns for a stage
 * size. The expected numbers share one model: 2 points of padding round the grid, 3 points between
 * panes, and 38 points off the height when a split counts fewer than four panes. Only constants
 * are shared, so the tests can run in any order.
 */
#include "Views/TerminalStageLayout.h"
#include "support/PaneIDs.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

using korvane::AppMode;
using korvane::GridDims;
using korvane::PaneRects;
using korvane::SplitLayout;
using korvane::SplitState;
using korvane::StageSession;
using korvane::TerminalStageLayout;

namespace korvane {
// Lets a failed placement comparison print readable values instead of raw bytes. It has to live in
// the namespace of the type, because GoogleTest finds it by argument-dependent lookup. The leading
// :: picks the global overload for the rectangle.
inline void PrintTo(const PaneRects::Placement &p, std::ostream *out) {
    ::PrintTo(p.rect, out);
    *out << (p.isShown ? " shown" : " hidden") << " z " << p.zOrder << " shadow " << p.shadowOpacity << '/'
         << p.shadowRadius;
}
} // namespace korvane

namespace {

using korvane::test::panes::A;
using korvane::test::panes::B;
using korvane::test::panes::C;
using korvane::test::panes::D;
using korvane::test::panes::kEmpty;
// An id that is put into a pane slot but never into a session list, so it stands for a session
// that has ended.
const QUuid kClosed = QUuid::createUuid();

// Rows and columns default to 2 x 2 and count only for the custom layout. Leaving out the panes
// gives an empty slot list, in which case no session sits in any pane.
SplitState split(SplitLayout layout, QList<QUuid> panes = {}, int rows = 2, int cols = 2) {
    return SplitState{layout, std::move(panes), rows, cols};
}

// Gives every id the same non-device mode, so no column takes the phone shape and the panes share
// the space equally.
QList<StageSession> terminals(std::initializer_list<QUuid> ids) {
    QList<StageSession> sessions;
    for (const QUuid &id : ids) {
        sessions.append({id, AppMode::infinity});
    }
    return sessions;
}

// Sessions A to D, with A a device mirror.
const QList<StageSession> kDeviceInA{
    {A, AppMode::device}, {B, AppMode::infinity}, {C, AppMode::goal}, {D, AppMode::web}};

// Compares pane by pane in list order. The size check comes first because a shorter list would be
// indexed past its end; when it fails, it returns from this helper only and the calling test goes
// on.
void expectRects(const QList<QRectF> &actual, const QList<QRectF> &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "pane " << i << " is " << testing::PrintToString(actual[i]));
        // The expected values are rounded decimals or quotients, so each coordinate gets a tiny
        // tolerance instead of exact equality.
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9);
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9);
        EXPECT_NEAR(actual[i].width(), expected[i].width(), 1e-9);
        EXPECT_NEAR(actual[i].height(), expected[i].height(), 1e-9);
    }
}

} // namespace

// Fixed layouts ignore the stored rows and columns. A custom grid raises each dimension to at
// least 1 on its own, so 0 x 3 becomes 1 x 3 and -2 x -1 becomes 1 x 1.
TEST(TerminalStageLayout, GridDimensionsByLayout) {
    const struct {
        SplitState split;
        GridDims dims;
    } cases[] = {
        {split(SplitLayout::single), {1, 1}},
        {split(SplitLayout::halfHorizontal), {1, 2}},
        {split(SplitLayout::halfVertical), {2, 1}},
        {split(SplitLayout::quad, {}, 3, 4), {2, 2}}, // the stored custom grid does not matter
        {split(SplitLayout::custom, {}, 3, 4), {3, 4}},
        {split(SplitLayout::custom, {}, 0, 3), {1, 3}},
        {split(SplitLayout::custom, {}, -2, -1), {1, 1}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TerminalStageLayout(c.split, {}).dims(), c.dims)
            << korvane::rawValue(c.split.layout).toStdString() << ' ' << c.split.customRows << 'x'
            << c.split.customCols;
    }
}

// Side by side in 1000 x 600, each pane is (1000 - 4 - 3) / 2 = 496.5 wide and 600 - 38 - 4 = 558
// high, and the second starts at 2 + 496.5 + 3 = 501.5. Quad has four panes and so loses no band:
// its rows are (600 - 4 - 3) / 2 = 296.5 high.
TEST(TerminalStageLayout, PaneRectanglesOfEachGrid) {
    const QSizeF stage(1000, 600);
    const struct {
        const char *name;
        SplitState split;
        QList<QRectF> rects;
    } cases[] = {
        {"single: the whole stage, no padding", split(SplitLayout::single), {{0, 0, 1000, 600}}},
        // Below fewer than four panes, 38 points stay for the add-pane button.
        {"side by side", split(SplitLayout::halfHorizontal), {{2, 2, 496.5, 558}, {501.5, 2, 496.5, 558}}},
        {"stacked", split(SplitLayout::halfVertical), {{2, 2, 996, 277.5}, {2, 282.5, 996, 277.5}}},
        {"quad",
         split(SplitLayout::quad),
         {{2, 2, 496.5, 296.5}, {501.5, 2, 496.5, 296.5}, {2, 301.5, 496.5, 296.5}, {501.5, 301.5, 496.5, 296.5}}},
        {"custom 1 x 1 keeps the split spacing", split(SplitLayout::custom, {}, 1, 1), {{2, 2, 996, 558}}},
        {"custom 0 x 3 draws one row",
         split(SplitLayout::custom, {}, 0, 3),
         {{2, 2, 330, 558}, {335, 2, 330, 558}, {668, 2, 330, 558}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The two sessions are in no slot of these splits, so they cannot affect the rectangles.
        const PaneRects rects = TerminalStageLayout(c.split, terminals({A, B})).paneRects(stage);
        EXPECT_EQ(rects.full, QRectF(0, 0, 1000, 600));
        expectRects(rects.paneRects, c.rects);
    }
}

// An uneven stage size keeps width and height from being mixed up unnoticed: the panes come out
// 300 by 199.5. Index 5 is column 5 % 4 = 1 and row 5 / 4 = 1, so it starts at 305 by 204.5.
TEST(TerminalStageLayout, FourByFourGridTilesTheStageRowMajor) {
    const PaneRects rects = TerminalStageLayout(split(SplitLayout::custom, {}, 4, 4), {}).paneRects({1213, 811});
    ASSERT_EQ(rects.paneRects.size(), 16);
    const double w = (1213 - 4 - 9) / 4.0;
    const double h = (811 - 4 - 9) / 4.0;
    for (int i = 0; i < 16; ++i) {
        const QRectF &r = rects.paneRects[i];
        EXPECT_NEAR(r.x(), 2 + (w + 3) * (i % 4), 1e-9) << i;
        EXPECT_NEAR(r.y(), 2 + (h + 3) * (i / 4), 1e-9) << i;
        EXPECT_NEAR(r.width(), w, 1e-9);
        EXPECT_NEAR(r.height(), h, 1e-9);
    }
    // QRectF::right() is x plus width, so the last pane must end exactly 2 points short of 1213,
    // with no rounding left over from the columns before it.
    EXPECT_NEAR(rects.paneRects.last().right(), 1211, 1e-9);
    EXPECT_NEAR(rects.paneRects.last().bottom(), 809, 1e-9);
}

TEST(TerminalStageLayout, DeviceMirrorColumnIsShapedLikeAPhoneInASingleRow) {
    // Below fewer than four panes the add-pane button's band (38 points)
    // comes off the panes' height, and so off a phone-shaped column's width.
    const struct {
        const char *name;
        SplitState split;
        QList<StageSession> sessions;
        QSizeF stage;
        QList<QRectF> rects;
    } cases[] = {
        {"side by side, device in pane 0",
         split(SplitLayout::halfHorizontal, {A, B}),
         kDeviceInA,
         {1200, 700},
         {{2, 2, 303.996, 658}, {308.996, 2, 889.004, 658}}},
        {"device column capped at half the width",
         split(SplitLayout::halfHorizontal, {B, A}),
         kDeviceInA,
         {600, 1400},
         {{2, 2, 295, 1358}, {300, 2, 298, 1358}}},
        {"every pane a device: equal columns",
         split(SplitLayout::halfHorizontal, {A, B}),
         {{A, AppMode::device}, {B, AppMode::device}},
         {1000, 600},
         {{2, 2, 496.5, 558}, {501.5, 2, 496.5, 558}}},
        {"two rows: the device pane gets an equal share",
         split(SplitLayout::quad, {A, B, C, D}),
         kDeviceInA,
         {1000, 600},
         {{2, 2, 496.5, 296.5}, {501.5, 2, 496.5, 296.5}, {2, 301.5, 496.5, 296.5}, {501.5, 301.5, 496.5, 296.5}}},
        {"device session in no pane changes nothing",
         split(SplitLayout::halfHorizontal, {B, C}),
         kDeviceInA,
         {1000, 600},
         {{2, 2, 496.5, 558}, {501.5, 2, 496.5, 558}}},
        {"terminal columns keep 200 points while the row fits",
         split(SplitLayout::custom, {A}, 1, 3),
         kDeviceInA,
         {800, 800},
         {{2, 2, 350.196, 758}, {355.196, 2, 219.902, 758}, {578.098, 2, 219.902, 758}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectRects(TerminalStageLayout(c.split, c.sessions).paneRects(c.stage).paneRects, c.rects);
    }
}

TEST(TerminalStageLayout, RowThatWouldRunPastTheStageShrinksToFit) {
    // 1 × 3 in 600 × 800 with a device in pane 0: 298 + 200 + 200 points of
    // columns do not fit in 590, so all three shrink by the same factor.
    const TerminalStageLayout layout(split(SplitLayout::custom, {A, B}, 1, 3), kDeviceInA);
    // The 590 points are 600 less 4 of padding and 6 of gaps. Only the columns shrink; the gaps
    // stay 3 points, which is why the expected x values add 5 and 8 unscaled.
    const PaneRects rects = layout.paneRects({600, 800});
    ASSERT_EQ(rects.paneRects.size(), 3);
    const double factor = 590.0 / 698.0;
    expectRects(rects.paneRects, {{2, 2, 298 * factor, 758},
                                  {5 + 298 * factor, 2, 200 * factor, 758},
                                  {8 + 498 * factor, 2, 200 * factor, 758}});
    EXPECT_NEAR(rects.paneRects.last().right(), 598, 1e-9); // ends at the padding, inside the stage

    // Two device columns of half the width each leave no room at all.
    const QList<StageSession> twoDevices{{A, AppMode::device}, {B, AppMode::device}, {C, AppMode::infinity}};
    // Here the columns ask for 298 + 298 + 200 = 796 points, more than the 590 there are. The
    // ratio checks below show that the shrinking keeps their proportions, so no column drops to
    // zero or below.
    const PaneRects crowded =
        TerminalStageLayout(split(SplitLayout::custom, {A, B, C}, 1, 3), twoDevices).paneRects({600, 2000});
    EXPECT_NEAR(crowded.paneRects.last().right(), 598, 1e-9);
    EXPECT_NEAR(crowded.paneRects[0].width(), crowded.paneRects[1].width(), 1e-9);
    EXPECT_NEAR(crowded.paneRects[0].width() / crowded.paneRects[2].width(), 298 / 200.0, 1e-9);
}

// In a split, the active card lies above the others with the stronger shadow. A card without a
// pane is hidden but keeps the full stage as its rectangle, and in the single layout only the
// active card shows, whatever the slots say.
TEST(TerminalStageLayout, CardPlacementBySplitAndActiveSession) {
    const PaneRects rects = TerminalStageLayout(split(SplitLayout::quad), {}).paneRects({1000, 600});
    const QRectF full(0, 0, 1000, 600);
    // Quad has panes 0 to 3, so C in slot 4 lies past the grid, and A fills two slots to show that
    // the first one wins.
    const QList<QUuid> panes{A, kEmpty, B, A, C};
    using P = PaneRects::Placement;
    const struct {
        const char *name;
        SplitLayout layout;
        QUuid id;
        QUuid active;
        P placement;
    } cases[] = {
        {"single, active", SplitLayout::single, A, A, P{full, true, 1, 0, 0}},
        {"single, inactive", SplitLayout::single, B, A, P{full, false, 0, 0, 0}},
        {"active in a pane", SplitLayout::quad, B, B, P{rects.paneRects[2], true, 2, 0.32, 16}},
        {"another pane", SplitLayout::quad, B, A, P{rects.paneRects[2], true, 1, 0.1, 5}},
        {"listed twice: the first pane", SplitLayout::quad, A, B, P{rects.paneRects[0], true, 1, 0.1, 5}},
        {"in a slot past the grid", SplitLayout::quad, C, C, P{full, false, 0, 0, 0}},
        {"in no pane", SplitLayout::quad, D, D, P{full, false, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rects.placement(c.id, c.active, c.layout, panes), c.placement) << c.name;
    }
}

// C is active but has no slot, so both visible cards must stay at the lower level and the light
// shadow.
TEST(TerminalStageLayout, ActiveSessionOutsideTheGridRaisesNoCard) {
    const PaneRects rects = TerminalStageLayout(split(SplitLayout::halfHorizontal), {}).paneRects({800, 500});
    for (const QUuid &id : {A, B}) {
        const PaneRects::Placement p = rects.placement(id, C, SplitLayout::halfHorizontal, {A, B});
        EXPECT_TRUE(p.isShown);
        EXPECT_EQ(p.zOrder, 1);
        EXPECT_EQ(p.shadowOpacity, 0.1);
        EXPECT_EQ(p.shadowRadius, 5);
    }
}

// The first column ends at 498.5 and the second starts at 501.5, so x = 500 hits neither; y = 300
// falls between the rows in the same way. Such a point must give no index rather than the nearest
// pane.
TEST(TerminalStageLayout, PaneUnderAPointSkipsGapsAndPadding) {
    const PaneRects rects = TerminalStageLayout(split(SplitLayout::quad), {}).paneRects({1000, 600});
    const struct {
        QPointF point;
        std::optional<int> pane;
    } cases[] = {
        {{10, 10}, 0},
        {{990, 10}, 1},
        {{10, 590}, 2},
        {{990, 590}, 3},
        {{500, 100}, std::nullopt},  // the gap between the columns
        {{100, 300}, std::nullopt},  // the gap between the rows
        {{1, 100}, std::nullopt},    // the padding
        {{1200, 100}, std::nullopt}, // past the grid
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rects.paneIndex(c.point), c.pane) << testing::PrintToString(c.point);
    }
}

// The answer runs over the panes that are drawn, not over the slot list: missing slots count as
// empty and surplus ones are ignored. A slot whose id has no live session counts as empty too.
TEST(TerminalStageLayout, EmptyPanesAreThoseWithoutALiveSession) {
    const auto live = terminals({A, B, C});
    const struct {
        const char *name;
        SplitState split;
        QList<int> empty;
    } cases[] = {
        {"quad with panes 0 and 2 filled", split(SplitLayout::quad, {A, kEmpty, B, kEmpty}), {1, 3}},
        {"a closed session's slot", split(SplitLayout::quad, {A, kClosed, B, C}), {1}},
        {"slots shorter than the grid", split(SplitLayout::custom, {A}, 1, 3), {1, 2}},
        {"slots longer than the grid", split(SplitLayout::halfHorizontal, {kEmpty, A, B}), {0}},
        {"a custom grid of 0 rows draws one", split(SplitLayout::custom, {}, 0, 2), {0, 1}},
        {"nothing empty", split(SplitLayout::halfVertical, {C, A}), {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TerminalStageLayout(c.split, live).emptyPaneIndices(), c.empty) << c.name;
    }
}

// The single layout never offers the button, although it has just one pane.
TEST(TerminalStageLayout, AddPaneButtonOnlyInSplitsOfFewerThanFourPanes) {
    const struct {
        SplitState split;
        bool shown;
    } cases[] = {
        {split(SplitLayout::single), false},
        {split(SplitLayout::halfHorizontal), true},
        {split(SplitLayout::halfVertical), true},
        {split(SplitLayout::quad), false},
        {split(SplitLayout::custom, {}, 1, 3), true},
        {split(SplitLayout::custom, {}, 2, 2), false},
        {split(SplitLayout::custom, {}, 4, 4), false},
        {split(SplitLayout::custom, {}, 0, 3), true}, // counts 0 panes though one row is drawn
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TerminalStageLayout(c.split, {}).showsAddPaneButton(), c.shown)
            << korvane::rawValue(c.split.layout).toStdString() << ' ' << c.split.customRows << 'x'
            << c.split.customCols;
    }
}

// The button's bottom edge is at 562 + 30 = 592, 8 points above the stage's, and its top is where
// the 38-point band starts.
TEST(TerminalStageLayout, AddPaneButtonHasTheBandBelowThePanesToItself) {
    const QSizeF stage(800, 600);
    const QRectF button = TerminalStageLayout::addPaneButtonRect(stage);
    EXPECT_EQ(button, QRectF(762, 562, 30, 30));
    EXPECT_TRUE(QRectF(QPointF(0, 0), stage).contains(button));

    // The panes end above it, so it covers no card's controls or text;
    // where it is not offered the panes reach the stage's bottom again.
    for (const SplitLayout layout : {SplitLayout::halfHorizontal, SplitLayout::halfVertical}) {
        const TerminalStageLayout withButton(split(layout, {A, B}), terminals({A, B}));
        // Without the button there would be no band, and the checks below would test nothing.
        ASSERT_TRUE(withButton.showsAddPaneButton());
        const QList<QRectF> panes = withButton.paneRects(stage).paneRects;
        for (const QRectF &pane : panes) {
            EXPECT_FALSE(pane.intersects(button)) << korvane::rawValue(layout).toStdString();
        }
        // The last pane is the lowest in both layouts: it ends at 560, and the padding brings that
        // to 562 = 600 - 38.
        EXPECT_DOUBLE_EQ(panes.last().bottom() + TerminalStageLayout::kSplitPadding,
                         stage.height() - TerminalStageLayout::kAddPaneBand);
    }
    const TerminalStageLayout quad(split(SplitLayout::quad, {A, B, C, D}), terminals({A, B, C, D}));
    ASSERT_FALSE(quad.showsAddPaneButton());
    EXPECT_DOUBLE_EQ(quad.paneRects(stage).paneRects.last().bottom() + TerminalStageLayout::kSplitPadding,
                     stage.height());
}
