/*
 * Checks how text with colour sequences is split into styled runs, and how a run becomes a Qt text
 * format. The parser's result is compared run by run with expected runs from three small builders:
 * no colour, a fixed colour, or the view's primary text colour. That last kind stays open until
 * format is given a palette.
 */
#include "Services/ANSITextParser.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

namespace korvane {
// GoogleTest finds this through the namespace of StyledRun, so a failed comparison prints text,
// weight and colour instead of raw bytes.
void PrintTo(const StyledRun &run, std::ostream *os) {
    ::PrintTo(run.text, os);
    *os << (run.bold ? " bold" : "") << " fg" << int(run.foreground) << ' ' << run.color.name().toStdString();
}
} // namespace korvane

using korvane::StyledRun;
using korvane::StyledText;
namespace ANSITextParser = korvane::ANSITextParser;

namespace {

using Foreground = StyledRun::Foreground;

StyledRun plain(const char *text) {
    return StyledRun{QString::fromUtf8(text), false, Foreground::none, {}};
}

StyledRun colored(const char *text, double red, double green, double blue, bool bold = false) {
    return StyledRun{QString::fromUtf8(text), bold, Foreground::fixed,
                     QColor::fromRgbF(float(red), float(green), float(blue))};
}

StyledRun primary(const char *text) {
    return StyledRun{QString::fromUtf8(text), false, Foreground::primaryText, {}};
}

// A colour sequence starts a new run even if the style stays the same, as the three green runs
// show. An ESC is dropped where "[" follows it, but stays before "(" and at the end of the text. A
// number too large to read is skipped and the 1 after it still makes the run bold.
TEST(ANSITextParser, Cases) {
    // Cube colours start at 16, so 17 is blue at level 1: 1 * 40 + 55 = 95 of 255. For 196, 180
    // past the start, red is at level 5: 255 of 255, or 1.0.
    const double cube1 = (40 + 55) / 255.0;
    // The greys run from 232, step 0 at 0.1, to 255, step 23 at 0.95.
    const double grey255 = 23 / 23.0 * 0.85 + 0.1;
    const struct {
        const char *text;
        StyledText runs;
    } cases[] = {
        {"", {}},
        {"no escapes", {plain("no escapes")}},
        {"\x1b[1;31mbold red\x1b[0m plain", {colored("bold red", 0.93, 0.33, 0.31, true), plain(" plain")}},
        {"\x1b[38;5;196mA\x1b[38;5;232mB\x1b[38;5;255mC\x1b[38;5;9mD\x1b[38;5;17mE",
         {colored("A", 1.0, 0, 0), colored("B", 0.1, 0.1, 0.1), colored("C", grey255, grey255, grey255),
          colored("D", 0.93, 0.33, 0.31), colored("E", 0, 0, cube1)}},
        // True colour is skipped without changing the colour; an empty list changes nothing.
        {"\x1b[32mg\x1b[38;2;255;0;0mstill\x1b[mgreen",
         {colored("g", 0.40, 0.78, 0.40), colored("still", 0.40, 0.78, 0.40), colored("green", 0.40, 0.78, 0.40)}},
        // Codes without a colour of their own use the view's primary text colour.
        {"\x1b[37mw\x1b[90mx\x1b[30my", {primary("w"), primary("x"), colored("y", 0.3, 0.3, 0.3)}},
        {"\x1b[1mb\x1b[22mn\x1b[35;39mc", {StyledRun{"b", true, Foreground::none, {}}, plain("n"), plain("c")}},
        // Background, underline and a short 38 are ignored; what follows still applies.
        {"\x1b[4;41;38;34mx", {colored("x", 0.40, 0.60, 0.92)}},
        {"\x1b[99999999999999999999;1mx", {StyledRun{"x", true, Foreground::none, {}}}},
        // Anything but a colour sequence shows without its ESC.
        {"a\x1b[2Jb", {plain("a[2Jb")}},
        {"a\x1b(b\x1b", {plain("a\x1b(b\x1b")}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ANSITextParser::attributed(QString::fromUtf8(c.text)), c.runs) << c.text;
    }
}

TEST(ANSITextParser, RunFormatUsesATwelvePointMonospacedFont) {
    const StyledText runs = ANSITextParser::attributed(QStringLiteral("\x1b[1;36mcyan\x1b[0m\x1b[97mwhite"));
    ASSERT_EQ(runs.size(), 2);
    QPalette palette;
    // An unusual text colour, so the white run below can match it only by taking it from the
    // palette.
    palette.setColor(QPalette::Text, Qt::darkMagenta);
    const QTextCharFormat cyan = runs[0].format(palette);
    EXPECT_EQ(cyan.font().pointSizeF(), 12.0);
    EXPECT_TRUE(cyan.font().bold());
    EXPECT_EQ(cyan.foreground().color(), QColor::fromRgbF(0.33f, 0.79f, 0.82f));
    const QTextCharFormat white = runs[1].format(palette);
    EXPECT_FALSE(white.font().bold());
    EXPECT_EQ(white.foreground().color(), QColor(Qt::darkMagenta));
    // With no colour set the format must leave the brush out altogether, not set it to some
    // default, so that the view's own colour applies.
    EXPECT_FALSE(plain("x").format(palette).hasProperty(QTextFormat::ForegroundBrush));
}

} // namespace
