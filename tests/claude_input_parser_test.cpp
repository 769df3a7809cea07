/*
 * Checks whether a terminal screen, given as plain text, is recognised as showing an agent's input
 * box. One table pairs small screens, drawn with box characters and prompt glyphs, with the
 * expected answer. A second test pushes the same signs up past the last sixteen non-empty lines to
 * show where they stop counting. No state is kept between calls here: the answer is expected to
 * follow from the text alone.
 */
#include "Services/ClaudeInputParser.h"

#include <gtest/gtest.h>

#include <QString>

using korvane::ClaudeInputParser::hasInputBox;

namespace {

const QString kTop = QStringLiteral("\u256D\u2500\u2500\u2500\u2500\u2500\u2500\u256E");
const QString kBottom = QStringLiteral("\u2570\u2500\u2500\u2500\u2500\u2500\u2500\u256F");

QString lines(std::initializer_list<QString> rows) {
    QString text;
    for (const QString &row : rows) {
        text += row + u'\n';
    }
    return text;
}

} // namespace

TEST(ClaudeInputParser, FindsTheInputBox) {
    struct Case {
        const char *name;
        QString screen;
        bool expected;
    };
    // Two signs must come together. A corner needs a prompt glyph behind a bar, so "> typed"
    // between corners fails; a glyph without a bar needs a known hint, such as the shortcuts
    // footer, so a lone "> " fails as well.
    const Case cases[] = {
        {"drawn box with a prompt", lines({kTop, QStringLiteral("\u2502 > fix the tests \u2502"), kBottom}), true},
        {"drawn box without a prompt glyph", lines({kTop, QStringLiteral("\u2502 fix the tests \u2502"), kBottom}),
         false},
        {"square corners and the heavy angle",
         lines({QStringLiteral("\u250C\u2500\u2510"), QStringLiteral("\u2502 \u276F \u2502"),
                QStringLiteral("\u2514\u2500\u2518")}),
         true},
        {"two bars before the glyph", lines({kTop, QStringLiteral("\u2502\u2502 \u276F"), kBottom}), true},
        {"guillemet prompt", lines({kTop, QStringLiteral("\u2502 \u00BB"), kBottom}), true},
        {"bare prompt with footer", lines({QStringLiteral("> "), QStringLiteral("  ? for shortcuts")}), true},
        {"bare prompt, footer in capitals", lines({QStringLiteral("> "), QStringLiteral("  ? For Shortcuts")}), true},
        {"bare prompt without footer", lines({QStringLiteral("> ")}), false},
        {"send hint", lines({QStringLiteral("\u276F draft"), QStringLiteral("\u23CE send")}), true},
        {"corner with a prompt only outside any bar", lines({kTop, QStringLiteral("> typed"), kBottom}), false},
        {"corner with a prompt outside any bar, and a footer",
         lines({kTop, QStringLiteral("> typed"), kBottom, QStringLiteral("shift+tab for agents")}), true},
        {"prompt glyph carrying a mark is another character",
         lines({kTop, QStringLiteral("\u2502 >\u0338 x"), kBottom}), false},
        {"empty text", QString(), false},
        {"plain shell",
         lines({QStringLiteral("dev@box:~$ ls"), QStringLiteral("src  tests"), QStringLiteral("dev@box:~$ ")}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasInputBox(c.screen), c.expected);
    }
}

TEST(ClaudeInputParser, OnlyTheLastSixteenNonEmptyLinesCount) {
    // With 14 output lines below it, the bottom corner is 15th from the end, the prompt 16th and
    // the top corner 17th, so the bottom corner alone has to serve.
    const QString box = lines({kTop, QStringLiteral("\u2502 > \u2502"), kBottom});
    QString fourteen;
    for (int i = 0; i < 14; ++i) {
        fourteen += QStringLiteral("output line %1\n\n").arg(i);
    }
    // The box's prompt line is the 16th non-empty line from the end; empty
    // lines don't count.
    EXPECT_TRUE(hasInputBox(box + fourteen));
    // One line more and only the bottom corner is left, with no prompt.
    EXPECT_FALSE(hasInputBox(box + fourteen + QStringLiteral("one more\n")));

    // Footer, 15 fillers and the prompt make 17 lines, so the footer falls just outside.
    const QString footerFirst = QStringLiteral("? for shortcuts\n") + QString(QStringLiteral("x\n")).repeated(15);
    EXPECT_FALSE(hasInputBox(footerFirst + QStringLiteral("> \n")));
    // One filler fewer and all 16 lines count; the footer may stand above the prompt.
    EXPECT_TRUE(hasInputBox(QString(QStringLiteral("x\n")).repeated(14) + QStringLiteral("? for shortcuts\n> \n")));
}
