// The terminal as its user meets it in a window on a private X server: what
// the wheel sends, the size of its cells, the glyphs it draws and what its
// frames leave on screen.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/SystemAppearance.h"
#include "Views/AppScene.h"
#include "Views/IBeamTerminalView.h"
#include "Views/MainWindow.h"
#include "Views/TerminalFont.h"
#include "support/HubHome.h"
#include "support/WaitUntil.h"
#include "terminal/ProcessTerminal.h"
#include "terminal/TerminalView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QRawFont>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>
#include <string>
#include <vector>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// Counts the wheel events a widget receives, so a test knows when what it
// sent through the X server has arrived.
class WheelArrivals : public QObject {
public:
    explicit WheelArrivals(QWidget &widget) { widget.installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        count_ += event->type() == QEvent::Wheel ? 1 : 0;
        return false;
    }

private:
    int count_ = 0;
};

// One turn of the wheel: whole notches come through the X server as a
// mouse's wheel buttons do; a part of a notch (a high-resolution wheel) and
// a touchpad's pixels are handed to the window as Qt's X platform hands them.
struct WheelTurn {
    enum class Kind { notches, angle, cellsOfPixels } kind;
    int amount; // notches, eighths of a degree (120 a notch), or cell heights
};
WheelTurn notches(int count) {
    return {WheelTurn::Kind::notches, count};
}
WheelTurn angle(int eighths) {
    return {WheelTurn::Kind::angle, eighths};
}
WheelTurn pixels(int cells) {
    return {WheelTurn::Kind::cellsOfPixels, cells};
}

class TerminalWheel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    // Turns the wheel with the pointer over `cell` of the view.
    void turn(TerminalView &view, const WheelArrivals &arrivals, QPoint cell, const WheelTurn &wheel) {
        const QSize size = view.cellSize();
        const QPoint at(TerminalView::kPadding + cell.x() * size.width() + size.width() / 2,
                        TerminalView::kPadding + cell.y() * size.height() + size.height() / 2);
        if (wheel.kind == WheelTurn::Kind::notches) {
            const QPoint global = view.mapToGlobal(at);
            XTestFakeMotionEvent(display_, -1, global.x(), global.y(), CurrentTime);
            // Button 4 turns the wheel up (away from the user), 5 down.
            const unsigned int button = wheel.amount > 0 ? 4 : 5;
            const int expected = arrivals.count() + std::abs(wheel.amount);
            for (int i = 0; i < std::abs(wheel.amount); ++i) {
                XTestFakeButtonEvent(display_, button, True, CurrentTime);
                XTestFakeButtonEvent(display_, button, False, CurrentTime);
            }
            XSync(display_, False);
            ASSERT_TRUE(waitUntil([&] { return arrivals.count() >= expected; }));
            return;
        }
        const QPoint pixelDelta =
            wheel.kind == WheelTurn::Kind::cellsOfPixels ? QPoint(0, wheel.amount * size.height()) : QPoint();
        const QPoint angleDelta = wheel.kind == WheelTurn::Kind::angle ? QPoint(0, wheel.amount) : pixelDelta;
        QWindow *window = view.windowHandle();
        QWheelEvent event(view.mapTo(view.window(), QPointF(at)), view.mapToGlobal(QPointF(at)), pixelDelta, angleDelta,
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window, &event);
    }

    Display *display_ = XOpenDisplay(nullptr);
};

// One notch is one report to a program that reads the mouse, as from
// xterm, however the notch arrives; without mouse reporting a notch scrolls
// three lines of the scrollback, or sends three arrow keys to a full-screen
// program, and parts of a notch add up.
TEST_F(TerminalWheel, ANotchIsOneReportToAProgramThatReadsTheMouseAndThreeLinesElse) {
    const QByteArray sgr = "\x1b[?1000h\x1b[?1006h";
    const QByteArray alt = "\x1b[?1049h";
    const QByteArray down = "\x1b[<65;6;3M";
    const QByteArray up = "\x1b[<64;6;3M";
    const struct {
        const char *name;
        QByteArray modes; // printed by the "program" after a screenful of history
        std::vector<WheelTurn> turns;
        QByteArray sent;
        int scrolled; // lines of scrollback shown
    } cases[] = {
        {"mouse reporting, a notch down", sgr, {notches(-1)}, down, 0},
        {"mouse reporting, two notches up", sgr, {notches(1), notches(1)}, up + up, 0},
        {"mouse reporting, half a notch", sgr, {angle(60)}, "", 0},
        {"mouse reporting, two halves", sgr, {angle(-60), angle(-60)}, down, 0},
        {"mouse reporting, a quarter back and forth", sgr, {angle(30), angle(-30), angle(30)}, "", 0},
        {"mouse reporting, two cells of a touchpad", sgr, {pixels(2)}, "", 0},
        {"mouse reporting, three cells of a touchpad", sgr, {pixels(-3)}, down, 0},
        {"mouse reporting in the X10 coding", "\x1b[?1000h", {notches(-1)}, "\x1b[Ma&#", 0},
        {"mouse reporting on the alternate screen", alt + sgr, {notches(-1)}, down, 0},
        {"alternate screen, a notch down", alt, {notches(-1)}, "\x1b[B\x1b[B\x1b[B", 0},
        {"alternate screen, application cursor keys", alt + "\x1b[?1h", {notches(1)}, "\x1bOA\x1bOA\x1bOA", 0},
        {"alternate screen, half a notch", alt, {angle(-60)}, "\x1b[B", 0},
        {"alternate screen, two cells of a touchpad", alt, {pixels(2)}, "\x1b[A\x1b[A", 0},
        {"scrollback, a notch up", "", {notches(1)}, "", 3},
        {"scrollback, half a notch", "", {angle(60)}, "", 1},
        {"scrollback, two halves", "", {angle(60), angle(60)}, "", 3},
        {"scrollback, two cells of a touchpad", "", {pixels(2)}, "", 2},
    };
    QString history;
    for (int i = 0; i < 60; ++i) {
        history += QStringLiteral("line %1\r\n").arg(i);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalView view;
        view.resize(480, 240);
        QByteArray sent;
        view.terminal().setWriteTap([&](QByteArrayView bytes) { sent += bytes.toByteArray(); });
        view.terminal().displayText(history);
        view.terminal().display(c.modes);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, korvane::test::scaledDeadline(5000)));
        const WheelArrivals arrivals(view);
        for (const WheelTurn &wheel : c.turns) {
            turn(view, arrivals, QPoint(5, 2), wheel);
        }
        EXPECT_EQ(sent, c.sent) << sent.toPercentEncoding().constData();
        EXPECT_EQ(view.terminal().scrollOffset(), c.scrolled);
    }
}

// The card's terminal sets its font at the design's 13 as logical pixels, as
// every other text of the window: a cell is as wide as the font's advance
// and as tall as its ascent and descent at 13 pixels, read from the font's
// own design units.
TEST(TerminalCells, AreTheFontsOwnMetricsAtThirteenPixels) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    test::HubHome home;
    home.preferences().setBool(SessionStore::kHasOnboarded, true);
    std::unique_ptr<SessionStore> store = home.launch();
    store->setHomeVisible(false);
    SystemAppearance appearance;
    AppScene scene(appearance, std::move(store));
    scene.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window(), test::scaledDeadline(5000)));
    TerminalViewModel *session = scene.store().active();
    ASSERT_NE(session, nullptr);
    IBeamTerminalView *term = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        term = IBeamTerminalView::shownIn(scene.window(), session->bridge());
        return term != nullptr && term->isVisible();
    }));
    const QFont font = term->terminalFont();
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("JetBrains Mono")) << "the font the project installs";

    QRawFont design = QRawFont::fromFont(font);
    ASSERT_TRUE(design.isValid());
    design.setPixelSize(design.unitsPerEm());
    const QList<quint32> glyph = design.glyphIndexesForString(QStringLiteral("M"));
    ASSERT_EQ(glyph.size(), 1);
    const qreal perUnit = 13.0 / design.unitsPerEm();
    const qreal advance = design.advancesForGlyphIndexes(glyph).constFirst().x() * perUnit;
    const qreal lineHeight = (design.ascent() + design.descent()) * perUnit;
    const QSize cell = term->cellSize();
    EXPECT_NEAR(cell.width(), advance, 1.0);
    EXPECT_NEAR(cell.height(), lineHeight, 1.0);
}

// What the X server shows of `cells` cells of the view from `cell` on.
QImage cellsOnScreen(const TerminalView &view, QPoint cell, int cells) {
    const QWidget *window = view.window();
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    const QSize size = view.cellSize();
    const QPoint origin = view.mapTo(window, QPoint(TerminalView::kPadding + cell.x() * size.width(),
                                                    TerminalView::kPadding + cell.y() * size.height()));
    const QRect drawn(origin, QSize(cells * size.width(), size.height()));
    return shot.copy(QRect(drawn.topLeft() * shot.devicePixelRatio(), drawn.size() * shot.devicePixelRatio()));
}

bool inked(const QImage &image) {
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

// The marks agent tools print their steps, results, spinners and prompts
// with, and the box-drawing and braille sets, each draw a glyph in the
// terminal's font or one it falls back to: never the box drawn for a
// character that no font has.
TEST(TerminalGlyphs, WhatAgentToolsPrintDrawsAsGlyphsNotTheMissingBox) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const char32_t missing = U'\U0010FFFD'; // private use: in no font
    const std::u32string characters =
        U"\u23FA\u23BF\u273B\u2736\u23AF\u276F\u2026\u2733\u273D\u00B7\u2022\u25CF\u2713\u2717\u21B3"
        U"\u2500\u2502\u250C\u2510\u2514\u2518\u251C\u2524\u252C\u2534\u253C\u256D\u256E\u256F\u2570"
        U"\u2550\u2551\u2588\u2591\u2592\u2593"
        U"\u2801\u280B\u2819\u2839\u2838\u283C\u2834\u2826\u2827\u2807\u280F\u28FF";
    TerminalView view;
    view.setTerminalFont(TerminalFont::best(13));
    view.resize(700, 400);
    // The missing character first, then each of the others, each in a
    // field of three cells (a wide one takes two) on rows of eight.
    constexpr int kPerRow = 8;
    const auto placeOf = [](int index) { return QPoint((index % kPerRow) * 3, index / kPerRow); };
    QString text = QString::fromUcs4(&missing, 1) + QStringLiteral("  ");
    for (size_t i = 0; i < characters.size(); ++i) {
        if ((i + 1) % kPerRow == 0) {
            text += QStringLiteral("\r\n");
        }
        text += QString::fromUcs4(&characters[i], 1) + QStringLiteral("  ");
    }
    view.terminal().displayText(text);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, test::scaledDeadline(5000)));
    const int last = int(characters.size());
    ASSERT_TRUE(waitUntil([&] { return inked(cellsOnScreen(view, placeOf(last), 2)); }));
    const QImage box = cellsOnScreen(view, placeOf(0), 2);
    ASSERT_TRUE(inked(box)) << "a character no font has draws a box";
    for (size_t i = 0; i < characters.size(); ++i) {
        const QImage drawn = cellsOnScreen(view, placeOf(int(i) + 1), 2);
        const std::string name = "U+" + QString::number(uint(characters[i]), 16).toUpper().toStdString();
        EXPECT_TRUE(inked(drawn)) << name << " draws nothing";
        EXPECT_NE(drawn, box) << name << " draws the missing box";
    }
}

// Counts the paints a widget receives, so a test knows a frame was drawn.
class PaintArrivals : public QObject {
public:
    explicit PaintArrivals(QWidget &widget) { widget.installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        count_ += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }

private:
    int count_ = 0;
};

// What the window shows of `view`, read back from the X server.
QImage shownByTheServer(TerminalView &view) {
    return view.screen()->grabWindow(view.winId()).toImage();
}

// A frame repaints only the cells that changed: after each small change
// the window shows exactly what a repaint of the whole view then shows,
// whatever a glyph reaches into beside it.
TEST(TerminalFrames, ASmallChangeShowsWhatAWholeRepaintShows) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const struct {
        const char *name;
        QByteArray before; // on screen first, drawn whole
        QByteArray change;
    } cases[] = {
        {"a key's echo at the cursor", "$ ls", "a"},
        {"a letter overwritten in the middle of a line", "one two three", "\x1b[1;5HT"},
        {"the accent on a letter changed", "abcq\xcc\x81", "\x1b[1;4Hq\xcc\x80"},
        {"the accent taken off a letter", "abcq\xcc\x81", "\x1b[1;4Hq"},
        {"a wide character replaced by two narrow ones",
         "ab\xe7\x95\x8c"
         "cd",
         "\x1b[1;3Hxy"},
        {"a narrow character replaced by half of a wide one", "abxycd", "\x1b[1;3H\xe7\x95\x8c"},
        {"an italic letter erased beside plain ones",
         "ab\x1b[3mW\x1b[0m"
         "cd",
         "\x1b[1;3H "},
        {"the first cell of a line", "xyz", "\x1b[1;1HA"},
        {"the last cell of a line", "\x1b[1;40Hq", "\x1b[1;40HW"},
        {"a line cleared from its middle", "keep this and not this", "\x1b[1;10H\x1b[K"},
        {"a character inserted, moving the rest right", "abcdef", "\x1b[1;2H\x1b[2@"},
        {"changes on two lines at once", "first\r\nsecond", "\x1b[1;2HI\x1b[2;3HC"},
        {"the cursor moved without printing", "left right", "\x1b[1;8H"},
        {"the cursor hidden", "text", "\x1b[?25l"},
        {"the cursor made a bar", "text", "\x1b[6 q"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalView view;
        view.resize(2 * TerminalView::kPadding + 40 * view.cellSize().width(),
                    2 * TerminalView::kPadding + 6 * view.cellSize().height());
        const PaintArrivals paints(view);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, korvane::test::scaledDeadline(5000)));
        ASSERT_TRUE(waitUntil([&] { return paints.count() > 0; }));
        // A steady cursor, so the screen changes only with what is printed.
        int painted = paints.count();
        view.terminal().display("\x1b[2 q" + c.before);
        ASSERT_TRUE(waitUntil([&] { return paints.count() > painted; }));

        painted = paints.count();
        view.terminal().display(c.change);
        ASSERT_TRUE(waitUntil([&] { return paints.count() > painted; })) << "the change is drawn";
        const QImage afterTheChange = shownByTheServer(view);

        painted = paints.count();
        view.redrawAll();
        ASSERT_TRUE(waitUntil([&] { return paints.count() > painted; }));
        EXPECT_TRUE(afterTheChange == shownByTheServer(view));
    }
}

} // namespace
