/*
 * Checks the split-pane model without any window: how pane slots shrink, grow and lose a session,
 * how many panes a layout has, and how layouts map to stored names. Slot lists are written as
 * short letter patterns that `panes` turns into ids, so a case reads as before, count and after.
 * The same letter gives the same id for the whole process, which is what makes two separately
 * built lists comparable.
 */
#include "Models/SplitState.h"

#include <gtest/gtest.h>

#include <map>

using namespace korvane;

namespace {

// Slots written as letters: "A" to "Z" are sessions, "." is an empty pane.
QUuid sessionNamed(QChar letter) {
    static std::map<char16_t, QUuid> ids;
    // Inserts a null id as a placeholder, so a new id is made only the first time a letter is
    // seen.
    auto [it, inserted] = ids.try_emplace(letter.unicode(), QUuid());
    if (inserted) {
        it->second = QUuid::createUuid();
    }
    return it->second;
}

QList<QUuid> panes(const char *pattern) {
    QList<QUuid> result;
    for (const char *c = pattern; *c; ++c) {
        result.append(*c == '.' ? SplitState::emptyPane() : sessionNamed(QChar::fromLatin1(*c)));
    }
    return result;
}

TEST(SplitState, ResizedSlotsKeepsFrontSessionsAndGivesUpEmptyPanesFirst) {
    const struct {
        const char *before;
        int count;
        const char *after;
    } cases[] = {
        {"A.B.", 2, "AB"}, {"ABC", 2, "AB"},   {"A", 3, "A.."},    {"A", -1, ""},      {"AB", 2, "AB"},
        {"", 0, ""},       {"", 2, ".."},      {"AB", 0, ""},      {".A.B", 3, ".AB"}, {"A..B", 1, "A"},
        {"..", 1, "."},    {"AB.C", 3, "ABC"}, {"AB.", 4, "AB.."}, {"ABCD", 1, "A"},
    };
    // Empty panes go from the back first, then sessions from the back. ".A.B" to 3 loses its
    // second empty pane and becomes ".AB"; "A..B" to 1 loses both empties, then B. A count of -1
    // acts like 0.
    for (const auto &c : cases) {
        EXPECT_EQ(SplitState::resizedSlots(panes(c.before), c.count), panes(c.after)) << c.before << " to " << c.count;
    }
}

TEST(SplitState, UnassigningEmptiesEveryPaneOfThatSession) {
    EXPECT_EQ(SplitState::unassigning(sessionNamed(u'A'), panes("AB.A")), panes(".B.."));
    EXPECT_EQ(SplitState::unassigning(sessionNamed(u'C'), panes("AB")), panes("AB"));
}

TEST(SplitState, StartsSingleWithATwoByTwoCustomGrid) {
    const SplitState split;
    EXPECT_EQ(split.layout, SplitLayout::single);
    EXPECT_TRUE(split.paneSessionIDs.isEmpty());
    EXPECT_EQ(split.customRows, 2);
    EXPECT_EQ(split.customCols, 2);
    EXPECT_EQ(SplitState::emptyPane().toString(QUuid::WithoutBraces),
              QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

TEST(SplitState, PaneCountFollowsTheLayout) {
    const struct {
        SplitLayout layout;
        int rows;
        int cols;
        int panes;
    } cases[] = {
        {SplitLayout::single, 3, 3, 1}, {SplitLayout::halfHorizontal, 3, 3, 2}, {SplitLayout::halfVertical, 3, 3, 2},
        {SplitLayout::quad, 1, 3, 4},   {SplitLayout::custom, 1, 3, 3},         {SplitLayout::custom, 4, 4, 16},
    };
    // The custom rows and columns are set for every layout to show that fixed ones ignore them:
    // quad with 1 by 3 still has 4 panes, while custom with 1 by 3 has 3.
    for (const auto &c : cases) {
        SplitState split;
        split.layout = c.layout;
        split.customRows = c.rows;
        split.customCols = c.cols;
        EXPECT_EQ(split.paneCount(), c.panes) << rawValue(c.layout).toStdString();
    }
}

TEST(SplitLayout, StoredNamesAreTheCaseNames) {
    for (SplitLayout layout : allSplitLayouts) {
        EXPECT_EQ(splitLayoutFromRawValue(rawValue(layout)), layout);
    }
    EXPECT_EQ(rawValue(SplitLayout::halfHorizontal), QStringLiteral("halfHorizontal"));
    // The lookup is case-sensitive, and an unknown name gives no value instead of a default
    // layout.
    EXPECT_EQ(splitLayoutFromRawValue(u"Quad"), std::nullopt);
    EXPECT_EQ(splitLayoutFromRawValue(u""), std::nullopt);
}

} // namespace
