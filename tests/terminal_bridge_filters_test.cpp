#include "Models/TerminalBridge.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using korvane::TerminalBridge;

namespace {

TEST(TerminalBridge, WindowTitleScan) {
    const QString longTitle(600, u't');
    const QString longest(511, u't');
    const QString emojis = QString(511, u'x').replace(0, 2, QStringLiteral("\U0001F600"));
    const struct {
        QString text;
        std::optional<QString> title;
    } cases[] = {
        {"plain text", std::nullopt},
        {"\x1b]0;  padded title \t\x07", "padded title"},
        {"\x1b]2;first\x07 and \x1b]2;second\x1b\\", "second"},
        {"\x1b]1;icon\x07", "icon"},
        {"\x1b]2;kept\x07\x1b]2;   \x07", "kept"},
        {"\x1b]2;\x07", std::nullopt},
        {"\x1b]7;file://host/tmp\x07", std::nullopt},
        {"\x1b]02;leading zero\x07", std::nullopt},
        {"\x1b]133;A\x07\x1b]0;after marker\x07", "after marker"},
        {"\x1b]x;\x1b]2;after junk\x07", "after junk"},
        {"\x1b]2;unterminated", std::nullopt},
        {"\x1b]2;done\x07\x1b]2;cut", "done"},
        {"\x1b]22", std::nullopt},
        {"\x1b]2;" + longTitle + "\x07", std::nullopt},
        {"\x1b]2;" + longest + "\x07", longest},
        // A title is counted in scalars: a surrogate pair is one.
        {"\x1b]2;" + emojis + "\x07", emojis},
        {"\x1b]2;line\nbreak\r\n\x07", "line\nbreak"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TerminalBridge::parseOSCTitle(c.text), c.title) << c.text.left(40).toStdString();
    }
}

// The scan looks for the start of a title several units at a time: a start
// at any offset, between colour sequences and stray brackets, is found, and
// one cut off at the end of the chunk is not taken for a title.
TEST(TerminalBridge, WindowTitleFoundAtAnyOffset) {
    for (int pad = 0; pad < 24; ++pad) {
        const QString prefix = QString(pad, u'x') + QStringLiteral("] \x1b[31m]x\x1b[0m\x1b");
        EXPECT_EQ(TerminalBridge::parseOSCTitle(prefix + QStringLiteral("\x1b]2;found\x07 tail")), QString("found"))
            << pad;
        EXPECT_EQ(TerminalBridge::parseOSCTitle(prefix + QStringLiteral("\x1b]")), std::nullopt) << pad;
    }
}

TEST(TerminalBridge, StripSGRRemovesEveryCompleteControlSequence) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"no escapes", "no escapes"},
        {"\x1b[1;31mred\x1b[0m", "red"},
        {"a\x1b[2Kb\x1b[10;20Hc\x1b[?25l", "abc"},
        {"tail \x1b[12;3", "tail \x1b[12;3"},
        {"\x1b]0;title\x07\x1b(B", "\x1b]0;title\x07\x1b(B"},
        {"\x1b[", "\x1b["},
        {"\x1b[\x1b[31mx", "31mx"},
        {"caf\xc3\xa9 \x1b[1m\xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TerminalBridge::stripSGR(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

} // namespace
