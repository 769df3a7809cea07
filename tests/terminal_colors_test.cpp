// Resolving the colours cells carry into RGB.
#include "terminal/ProcessTerminal.h"
#include "terminal/TerminalColorTable.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace korvane;

namespace {

// Each case goes through one shared table, so a result depends only on the colour and the
// foreground flag. That flag matters for the default-constructed colour, which resolves to (1, 1,
// 1) as foreground and (2, 2, 2) as background.
TEST(TerminalColors, ResolvesEveryKindOfColour) {
    TerminalColorTable table;
    std::array<QRgb, 16> ansi{};
    for (int i = 0; i < 16; ++i) {
        // The three channels differ for every slot but 0, so a wrong slot or swapped channels
        // would show: slot 9 holds (9, 18, 27).
        ansi[i] = qRgb(i, 2 * i, 3 * i);
    }
    table.setAnsiColors(ansi);
    table.setDefaultColors(qRgb(1, 1, 1), qRgb(2, 2, 2));

    struct Case {
        TerminalColor color;
        bool foreground;
        QRgb expected;
    };
    // Cube indices are 16 + 36r + 6g + b: 110 leaves 94 = 36*2 + 6*3 + 4, and levels 2, 3, 4 give
    // 135, 175, 215.
    const Case cases[] = {
        {TerminalColor{}, true, qRgb(1, 1, 1)},
        {TerminalColor{}, false, qRgb(2, 2, 2)},
        {TerminalColor::indexed(9), true, qRgb(9, 18, 27)},   // replaced ANSI colour
        {TerminalColor::indexed(16), false, qRgb(0, 0, 0)},   // first of the cube
        {TerminalColor::indexed(196), true, qRgb(255, 0, 0)}, // cube red
        {TerminalColor::indexed(110), true, qRgb(135, 175, 215)},
        {TerminalColor::indexed(232), true, qRgb(8, 8, 8)}, // grey ramp
        {TerminalColor::indexed(255), true, qRgb(238, 238, 238)},
        {TerminalColor::rgb(10, 20, 30), false, qRgb(10, 20, 30)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(table.resolve(c.color, c.foreground), c.expected) << int(c.color.kind) << ' ' << int(c.color.red);
    }
}

TEST(TerminalColors, ChangingColoursRepaintsTheWholeScreen) {
    ProcessTerminal terminal(5, 10);
    // Drains rows already marked as damaged, so the five counted below come from the colour change
    // alone.
    terminal.screen().takeDamagedRows();
    QSignalSpy changed(&terminal, &ProcessTerminal::contentsChanged);
    terminal.setDefaultColors(qRgb(200, 200, 200), qRgb(10, 10, 10));
    EXPECT_EQ(terminal.screen().takeDamagedRows().size(), 5u);
    terminal.setDefaultColors(qRgb(200, 200, 200), qRgb(10, 10, 10)); // unchanged: nothing to repaint
    EXPECT_TRUE(terminal.screen().takeDamagedRows().empty());
    // The spy spans both calls, so one signal means the repeated colours emitted nothing.
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
