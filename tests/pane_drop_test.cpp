/*
 * Follows a dragged session from its text form to a change of the split grid. The payload's first
 * item is read as an id, the drop point is matched to a pane of the stage layout, and the two
 * together resolve to an assignment, a swap, or nothing. Performing a drop goes through the same
 * cases and passes real changes on to a callback, which is recorded here. Whether a drop was
 * accepted and whether it changes something are separate answers.
 */
#include "Views/PaneDrop.h"
#include "Views/SessionDragPayload.h"
#include "support/PaneIDs.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

using korvane::AppMode;
using korvane::PaneDrop;
using korvane::SessionDragPayload;
using korvane::SplitLayout;
using korvane::SplitState;
using korvane::StageDrop;
using korvane::StageSession;
using korvane::TerminalStageLayout;

namespace {

using korvane::test::panes::A;
using korvane::test::panes::B;
using korvane::test::panes::C;
using korvane::test::panes::kEmpty;
// The open sessions. A dragged id has to be one of these to have an effect.
const QList<StageSession> kOpen{{A, AppMode::infinity}, {B, AppMode::goal}, {C, AppMode::infinity}};

// A quad stage of 1000 × 600: panes centred near these points.
const QSizeF kStage(1000, 600);
const QPointF kPane0(250, 150);
const QPointF kPane1(750, 150);
const QPointF kPane3(750, 450);
// Halfway across the 1000-wide stage, which falls in the space between the two columns.
const QPointF kGapBetweenColumns(500, 150);

QString dragText(const QUuid &id) {
    return SessionDragPayload::text(id);
}

// Stands in for the hub: records the assignments the stage asks for.
struct RecordingHub {
    QList<std::pair<QUuid, int>> assignments;

    // The returned lambda holds `this`, so it must not be used after the hub is gone.
    auto assign() {
        return [this](const QUuid &id, int pane) { assignments.append({id, pane}); };
    }
};

} // namespace

TEST(SessionDragPayload, CarriesTheIdUpperCaseAndReadsEitherCase) {
    const QUuid id = QUuid::fromString(u"6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
    EXPECT_EQ(SessionDragPayload::text(id), QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F"));
    EXPECT_EQ(SessionDragPayload::sessionID({SessionDragPayload::text(id)}), id);
    EXPECT_EQ(SessionDragPayload::sessionID({QStringLiteral("6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f")}), id);
    // Only the first item counts.
    EXPECT_EQ(SessionDragPayload::sessionID({dragText(id), QStringLiteral("junk")}), id);
    EXPECT_EQ(SessionDragPayload::sessionID({QStringLiteral("junk"), dragText(id)}), std::nullopt);

    // An id must be the bare 36 characters with hyphens. QUuid's own parser would take the braced
    // form, so refusing it needs a stricter check than asking QUuid.
    const QStringList notIds[] = {
        {},
        {QString()},
        {QStringLiteral("Terminal 2")},
        {QStringLiteral("{6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f}")},
        {QStringLiteral(" 6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f")},
        {QStringLiteral("6f1c2d3e4a5b4c6d8e9f0a1b2c3d4e5f")},
    };
    for (const QStringList &items : notIds) {
        EXPECT_EQ(SessionDragPayload::sessionID(items), std::nullopt) << testing::PrintToString(items);
    }
}

TEST(StageDrop, DropResolvesToAssignSwapOrNothing) {
    // A sits in pane 0 and B in pane 3; panes 1 and 2 are empty, and C is open but shown nowhere.
    const TerminalStageLayout quad(SplitState{SplitLayout::quad, {A, kEmpty, kEmpty, B}, 2, 2}, kOpen);
    using R = StageDrop::Resolution;
    using E = PaneDrop::Effect;
    // A session already shown in a different pane swaps, even when the target is empty; one shown
    // nowhere, or dropped on its own pane, assigns. So A at (750, 450) hits pane 3 and swaps with
    // B. R{true, {}} is a drop taken without effect, while R{} is refused.
    const struct {
        const char *name;
        QStringList items;
        QPointF at;
        R resolution;
    } cases[] = {
        {"in no pane, onto an empty pane", {dragText(C)}, kPane1, R{true, PaneDrop{C, 1, E::assign}}},
        {"in no pane, onto an occupied pane", {dragText(C)}, kPane3, R{true, PaneDrop{C, 3, E::assign}}},
        {"shown in pane 0, onto pane 3", {dragText(A)}, kPane3, R{true, PaneDrop{A, 3, E::swap}}},
        {"shown in pane 0, onto an empty pane", {dragText(A)}, kPane1, R{true, PaneDrop{A, 1, E::swap}}},
        {"onto its own pane", {dragText(B)}, kPane3, R{true, PaneDrop{B, 3, E::assign}}},
        {"lower-case id", {dragText(C).toLower()}, kPane0, R{true, PaneDrop{C, 0, E::assign}}},
        {"an id of no open session is taken and ignored", {dragText(QUuid::createUuid())}, kPane0, R{true, {}}},
        {"the empty-pane marker", {dragText(kEmpty)}, kPane0, R{true, {}}},
        {"the gap between panes", {dragText(C)}, kGapBetweenColumns, R{}},
        {"the padding", {dragText(C)}, QPointF(1, 1), R{}},
        {"outside the stage", {dragText(C)}, QPointF(1200, 150), R{}},
        {"no items", {}, kPane0, R{}},
        {"not an id", {QStringLiteral("hello")}, kPane0, R{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const R resolution = StageDrop::resolve(c.items, c.at, kStage, quad);
        EXPECT_EQ(resolution.accepted, c.resolution.accepted);
        EXPECT_EQ(resolution.drop, c.resolution.drop);
    }
}

TEST(StageDrop, SingleLayoutRefusesEveryDrop) {
    // The point lies well inside the stage and A is open, so it is the layout alone that causes
    // the refusal.
    const TerminalStageLayout single(SplitState{SplitLayout::single, {}, 2, 2}, kOpen);
    RecordingHub hub;
    EXPECT_FALSE(StageDrop::perform({dragText(A)}, kPane0, kStage, single, hub.assign()));
    EXPECT_TRUE(hub.assignments.isEmpty());
}

TEST(StageDrop, OnlyADropThatChangesTheGridReachesTheHub) {
    const TerminalStageLayout quad(SplitState{SplitLayout::quad, {A, kEmpty, kEmpty, B}, 2, 2}, kOpen);
    RecordingHub hub;
    // A is shown in pane 0, so this is a swap, yet it reaches the hub as the single entry {A, 3}.
    EXPECT_TRUE(StageDrop::perform({dragText(A)}, kPane3, kStage, quad, hub.assign()));
    // Returns true without calling the hub: the text is a valid id, but no open session has it.
    EXPECT_TRUE(StageDrop::perform({dragText(QUuid::createUuid())}, kPane1, kStage, quad, hub.assign()));
    EXPECT_FALSE(StageDrop::perform({dragText(C)}, kGapBetweenColumns, kStage, quad, hub.assign()));
    EXPECT_FALSE(StageDrop::perform({QStringLiteral("not an id")}, kPane1, kStage, quad, hub.assign()));
    // The second item is ignored, so C goes to pane 1 and A is not assigned again.
    EXPECT_TRUE(StageDrop::perform({dragText(C), dragText(A)}, kPane1, kStage, quad, hub.assign()));
    const QList<std::pair<QUuid, int>> expected{{A, 3}, {C, 1}};
    EXPECT_EQ(hub.assignments, expected);
}

TEST(StageDrop, PanesFollowTheDeviceShapedColumns) {
    // Side by side with a device mirror in pane 0: its column is narrow, so a
    // point that halves the stage already lies in pane 1.
    const QList<StageSession> sessions{{A, AppMode::device}, {B, AppMode::infinity}, {C, AppMode::infinity}};
    const TerminalStageLayout layout(SplitState{SplitLayout::halfHorizontal, {A, B}, 1, 2}, sessions);
    // x = 400 is left of the middle of a 1200-wide stage, so two equal columns would put it in
    // pane 0.
    const StageDrop::Resolution resolution =
        StageDrop::resolve({dragText(C)}, QPointF(400, 300), QSizeF(1200, 700), layout);
    ASSERT_TRUE(resolution.drop);
    EXPECT_EQ(resolution.drop->paneIndex, 1);
}
