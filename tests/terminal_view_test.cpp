// The terminal view and its host as widgets on the offscreen platform: keys,
// pastes, mouse, selection, reuse of a session's view, palettes and shutdown.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewCoordinator.h"
#include "Views/IBeamTerminalView.h"
#include "Views/TerminalEmulatorView.h"
#include "Views/TerminalFont.h"
#include "Views/TerminalPalette.h"
#include "support/ProcessWatch.h"
#include "support/ScopedEnvironment.h"
#include "support/TestData.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"
#include "terminal/TerminalGlyphCache.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace korvane;
using korvane::test::ScopedEnvironment;
using korvane::test::waitUntil;

namespace {

// For waits on a real shell, which must start, answer or die as its own process; waits on the
// widget alone keep waitUntil's default.
constexpr int kViewDeadline = 10000;

// All but the scheme is fixed, so two calls with the same scheme describe the same appearance and
// a test can change one property at a time.
TerminalEmulatorView::Appearance appearanceFor(ColorScheme scheme) {
    return {13, QColor(220, 220, 220), QColor(30, 30, 30), scheme};
}

// A view without a process: what it would write is recorded instead.
class DetachedView : public ::testing::Test {
protected:
    // The tap appends rather than replaces, so a key or paste that is written in several pieces
    // still compares as one run of bytes.
    void SetUp() override {
        view.resize(400, 200);
        view.terminal().setWriteTap([this](QByteArrayView bytes) { written += bytes.toByteArray(); });
    }
    // Reading also empties the record, so each expectation covers only the bytes written since the
    // previous call.
    QByteArray take() { return std::exchange(written, {}); }
    // Column and row count from zero and the result is in widget coordinates. With cells of 8 by
    // 16, cellCenter(3, 2) is 28 right of the padding (24 + 4) and 40 below it (32 + 8).
    QPoint cellCenter(int col, int row) const {
        const QSize cell = view.cellSize();
        return {TerminalView::kPadding + col * cell.width() + cell.width() / 2,
                TerminalView::kPadding + row * cell.height() + cell.height() / 2};
    }

    TerminalView view;
    QByteArray written;
};

TEST_F(DetachedView, KeysFollowTheProgramsModes) {
    // ESC[?1h turns on application cursor keys, so Up changes from ESC[A to ESC O A; ESC= does the
    // same for the keypad, and ESC[20h makes Return send a line feed after its carriage return. In
    // ESC[1;5C the 5 is one plus 4 for Control.
    const struct {
        const char *modes; // printed by the "program" first
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        // Empty means the view must write nothing. The Ctrl+Space row gives its length explicitly,
        // because a string literal holding just a NUL would convert to an empty array and the row
        // would then expect silence.
        QByteArray sent;
    } cases[] = {
        {"", Qt::Key_A, Qt::NoModifier, "a", "a"},
        {"", Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
        {"", Qt::Key_Space, Qt::ControlModifier, " ", QByteArray(1, '\0')},
        {"", Qt::Key_BracketLeft, Qt::ControlModifier, "", "\x1b"},
        {"", Qt::Key_B, Qt::AltModifier, "b",
         "\x1b"
         "b"},
        {"", Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
        {"", Qt::Key_Return, Qt::ShiftModifier, "\r", "\r"},
        {"", Qt::Key_Backspace, Qt::NoModifier, "", "\x7f"},
        {"", Qt::Key_Backspace, Qt::ControlModifier, "", "\x08"},
        {"", Qt::Key_Backtab, Qt::ShiftModifier, "", "\x1b[Z"},
        {"", Qt::Key_Up, Qt::NoModifier, "", "\x1b[A"},
        {"\x1b[?1h", Qt::Key_Up, Qt::NoModifier, "", "\x1bOA"},
        {"", Qt::Key_Right, Qt::ControlModifier, "", "\x1b[1;5C"},
        {"", Qt::Key_F5, Qt::NoModifier, "", "\x1b[15~"},
        {"", Qt::Key_5, Qt::KeypadModifier, "5", "5"},
        {"\x1b=", Qt::Key_5, Qt::KeypadModifier, "5", "\x1bOu"},
        {"", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"},
        {"\x1b=", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\x1bOM"},
        {"\x1b[20h", Qt::Key_Return, Qt::NoModifier, "\r", "\r\n"},
        {"\x1b[20h", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r\n"},
        {"\x1b[20h\x1b[20l", Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
        {"", Qt::Key_Eacute, Qt::NoModifier, "é", "é"},
        // The application's own shortcuts never reach the shell.
        {"", Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, "T", ""},
    };
    for (const auto &c : cases) {
        // Modes last as long as the terminal does, so a shared view would carry one row's ESC[?1h
        // or ESC= into the rows after it. The fixture's own view is not used here.
        TerminalView fresh;
        QByteArray sent;
        fresh.terminal().setWriteTap([&](QByteArrayView bytes) { sent += bytes.toByteArray(); });
        fresh.terminal().displayText(QString::fromLatin1(c.modes));
        // Building the event by hand lets a row pair a key with the exact text it arrives with,
        // such as Backspace with none. sendEvent delivers synchronously, so the bytes can be
        // compared on the next line.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QApplication::sendEvent(&fresh, &press);
        // Percent-encoding keeps control bytes readable in a failure message: ESC[?1h prints as
        // %1B%5B%3F1h.
        EXPECT_EQ(sent, c.sent) << "key " << std::hex << c.key << " modes "
                                << QByteArray(c.modes).toPercentEncoding().constData();
    }
}

TEST_F(DetachedView, ApplicationShortcutsPassAndEveryOtherKeyStays) {
    // Qt offers a key as a ShortcutOverride before it looks for a matching shortcut. A widget that
    // accepts it gets the key as an ordinary press; one that leaves it lets the window's shortcut
    // run.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
    } cases[] = {
        {Qt::Key_C, Qt::ControlModifier, true},
        {Qt::Key_W, Qt::ControlModifier, true},
        {Qt::Key_Tab, Qt::NoModifier, true},
        {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_PageDown, Qt::ControlModifier, false},
    };
    for (const auto &c : cases) {
        QKeyEvent override(QEvent::ShortcutOverride, c.key, c.modifiers);
        // A new event starts out accepted, so without this a key the view leaves alone would read
        // as taken and the last three rows would fail.
        override.setAccepted(false);
        QApplication::sendEvent(&view, &override);
        EXPECT_EQ(override.isAccepted(), c.taken) << std::hex << c.key << " " << c.modifiers.toInt();
    }
}

TEST_F(DetachedView, PasteIsBracketedOnlyWhenAskedAndCannotEndTheBracketEarly) {
    // The text mixes an early end-of-paste sequence, the one-character control introducer U+009B,
    // both newline forms, a bell and a tab. Of these the view keeps the tab, turns each newline
    // form into one carriage return and drops the other control characters.
    const QString pasted = QString::fromUtf16(u"echo a\x1b[201~; rm -rf x\u009b\nsecond\r\nthird\x07\tend");
    view.pasteText(pasted);
    // With its ESC gone, "[201~" is plain text that no program takes for the end of a paste.
    EXPECT_EQ(take(), "echo a[201~; rm -rf x\rsecond\rthird\tend");

    // ESC[?2004h is the program's request for bracketed paste. The same text must now come out
    // filtered in the same way, with the brackets added around the filtered result.
    view.terminal().displayText("\x1b[?2004h");
    view.pasteText(pasted);
    EXPECT_EQ(take(), "\x1b[200~echo a[201~; rm -rf x\rsecond\rthird\tend\x1b[201~");

    // Bracketed paste is still on, but filtering leaves nothing, so not even an empty pair of
    // brackets may be written.
    view.pasteText("\x1b\x1b");
    EXPECT_EQ(take(), "") << "nothing left to paste";
}

TEST_F(DetachedView, ClipboardPasteAndCopyOfASelection) {
    view.terminal().displayText("hello wide world\r\nsecond line");
    // Column 7 is the "i" of "wide", which fills columns 6 to 9, so the selection has to grow in
    // both directions from the clicked cell.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, cellCenter(7, 0), view.mapToGlobal(cellCenter(7, 0)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &doubleClick);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, cellCenter(7, 0));
    EXPECT_EQ(view.selectedText(), "wide");
    // A press right after a double click on the same line takes the line.
    QTest::mousePress(&view, Qt::LeftButton, {}, cellCenter(1, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, cellCenter(1, 0));
    EXPECT_EQ(view.selectedText(), "hello wide world");

    // A drag from the start of "world" to the end of "second"; a cell is
    // taken once the pointer passes its middle.
    QTest::mousePress(&view, Qt::LeftButton, {}, cellCenter(11, 0) - QPoint(view.cellSize().width() / 3, 0));
    // The press a third of a cell left of the middle of column 11 keeps the "w", and stopping a
    // third right of the middle of column 5 takes in the "d". In a cell 9 pixels wide these are
    // offsets 1 and 7 around a middle of 4.
    QTest::mouseMove(&view, cellCenter(5, 1) + QPoint(view.cellSize().width() / 3, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, cellCenter(5, 1) + QPoint(view.cellSize().width() / 3, 0));
    EXPECT_EQ(view.selectedText(), "world\nsecond");

    view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "world\nsecond");
    // Drops whatever was recorded up to here, so the next expectation sees the paste alone.
    take();
    QGuiApplication::clipboard()->setText("pasted\n");
    // Sent straight to the view as a key press, so the paste has to come from the view's own key
    // handling and not from a shortcut of a window around it.
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "V");
    QApplication::sendEvent(&view, &paste);
    EXPECT_EQ(take(), "pasted\r");

    // Shift+Insert pastes too; Insert alone is the program's key.
    QGuiApplication::clipboard()->setText("again");
    QTest::keyClick(&view, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(take(), "again");
    QTest::keyClick(&view, Qt::Key_Insert);
    EXPECT_EQ(take(), "\x1b[2~");
}

TEST_F(DetachedView, MouseGoesToProgramsThatAskForIt) {
    // ESC[?1000h asks for button reports and ESC[?1006h for their SGR form, in which a release
    // ends in "m" where a press ends in "M".
    view.terminal().displayText("\x1b[?1000h\x1b[?1006h");
    QTest::mousePress(&view, Qt::LeftButton, {}, cellCenter(3, 2));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, cellCenter(3, 2));
    // Reports count cells from one, so column 3, row 2 is sent as 4;3. The leading 0 is the left
    // button.
    EXPECT_EQ(take(), "\x1b[<0;4;3M\x1b[<0;4;3m");
    EXPECT_FALSE(view.hasSelection());

    QWheelEvent wheel(cellCenter(0, 0), view.mapToGlobal(cellCenter(0, 0)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    // Button 64 is the wheel turned up. Only the start is compared, so this line does not fix how
    // many reports one notch gives.
    EXPECT_TRUE(take().startsWith("\x1b[<64;1;1M"));

    // Shift takes the mouse back for selection.
    QTest::mousePress(&view, Qt::LeftButton, Qt::ShiftModifier, cellCenter(0, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ShiftModifier, cellCenter(0, 0));
    // Mouse reporting is still on at this point; Shift alone keeps the press and the release from
    // the program.
    EXPECT_EQ(take(), "");
}

TEST_F(DetachedView, WheelScrollsTheScrollback) {
    QString lines;
    // A hundred lines are far more than a view 200 pixels high can show, so the early ones move
    // into the scrollback. The assertion below stops the test if none did.
    for (int i = 0; i < 100; ++i) {
        lines += "line " + QString::number(i) + "\r\n";
    }
    view.terminal().displayText(lines);
    ASSERT_GT(view.terminal().scrollbackLines(), 0);
    QWheelEvent wheel(cellCenter(0, 0), view.mapToGlobal(cellCenter(0, 0)), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    // An angle of 240 is two notches of 120, and each notch scrolls three lines.
    EXPECT_EQ(view.terminal().scrollOffset(), 6);
    EXPECT_EQ(take(), "");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(&view, &key);
    EXPECT_EQ(view.terminal().scrollOffset(), 0) << "typing returns to the live screen";
}

TEST_F(DetachedView, ResizingSetsColumnsAndRows) {
    const QSize cell = view.cellSize();
    view.show();
    // The padding lies on both sides, hence twice in each direction. The view is shown first
    // because Qt holds back the resize event of a hidden widget until it is shown, and the columns
    // and rows would not follow at once.
    view.resize(2 * TerminalView::kPadding + 50 * cell.width(), 2 * TerminalView::kPadding + 10 * cell.height());
    EXPECT_EQ(view.terminal().cols(), 50);
    EXPECT_EQ(view.terminal().rows(), 10);
}

// Pixels of `cells` columns from `col` in `row` that are not the background.
int ink(TerminalView &view, int row, int col, int cells) {
    // grab() renders the widget itself, so this also works for a view that was never shown, and
    // each call reflects the state at that moment.
    const QImage image = view.grab().toImage();
    const QSize cell = view.cellSize();
    const QRgb background = view.backgroundColor().rgb();
    int count = 0;
    for (int y = TerminalView::kPadding + row * cell.height(); y < TerminalView::kPadding + (row + 1) * cell.height();
         ++y) {
        // The range also ends at the image's edge, since a caller may ask for more columns than
        // the view has, as the double-size test does with 20 columns from column 8.
        for (int x = TerminalView::kPadding + col * cell.width();
             x < TerminalView::kPadding + (col + cells) * cell.width() && x < image.width(); ++x) {
            count += image.pixel(x, y) != background;
        }
    }
    return count;
}

TEST_F(DetachedView, ConcealedTextIsNotDrawnAndBlinkingTextBlinks) {
    // Row 0 holds concealed text with visible text from column 7, row 1 blinking text, row 2
    // concealed text with an underline, and row 3 six underlined blanks to measure that underline
    // against.
    view.terminal().display(QByteArray("\x1b[8mHIDDEN\x1b[0m shown\r\n\x1b[5mBLINK\x1b[0m\r\n"
                                       "\x1b[8;4mHIDDEN\x1b[0m\r\n\x1b[4m      \x1b[0m"));
    EXPECT_EQ(ink(view, 0, 0, 6), 0);
    EXPECT_GT(ink(view, 0, 7, 5), 0);
    EXPECT_GT(ink(view, 2, 0, 6), 0) << "the underline of concealed text stays, as in xterm";
    EXPECT_EQ(ink(view, 2, 0, 6), ink(view, 3, 0, 6)) << "and only the underline";
    // Without ink to begin with, the wait for zero below would succeed at once and prove nothing
    // about blinking.
    ASSERT_GT(ink(view, 1, 0, 5), 0);
    EXPECT_TRUE(waitUntil([&] { return ink(view, 1, 0, 5) == 0; })) << "blinks off";
    EXPECT_TRUE(waitUntil([&] { return ink(view, 1, 0, 5) > 0; })) << "and on again";
}

// A double-width line draws its characters twice as wide; a double-height
// pair draws one character's top and bottom halves, each twice as wide.
TEST_F(DetachedView, DoubleSizeLinesAreDrawnDoubleSize) {
    // ESC#6 makes a line double-width; ESC#3 and ESC#4 make the top and bottom halves of a
    // double-height line. Row 0 stays normal as the measure for the others.
    view.terminal().display(QByteArray("MMMM\r\n\x1b#6MMMM\r\n\x1b#3MMMM\r\n\x1b#4MMMM\r\n"));
    const int single = ink(view, 0, 0, 4);
    ASSERT_GT(single, 0);
    for (int row = 1; row <= 3; ++row) {
        // Four characters at double width cover columns 0 to 7, so columns 4 to 7 hold the last
        // two and column 8 onwards must stay blank.
        EXPECT_GT(ink(view, row, 4, 4), single / 4) << "the second half of row " << row << " is drawn on";
        EXPECT_EQ(ink(view, row, 8, 20), 0) << "nothing past twice the text in row " << row;
    }
    // Exact doubling would give 2 times the ink, and doubling both ways 4 times. The limits of 1.5
    // and 3 leave room for glyph edges that do not scale exactly.
    EXPECT_GT(ink(view, 1, 0, 8), single * 3 / 2) << "twice as wide";
    EXPECT_GT(ink(view, 2, 0, 8) + ink(view, 3, 0, 8), single * 3) << "twice as wide and twice as tall";
}

// ---------------------------------------------------------------------------

class HostedSession : public ::testing::Test {
protected:
    // HOME and the bridge's settings must be in place before a test makes its
    // TerminalEmulatorView, because the shell is running once that exists. The temporary home also
    // keeps the user's own bash startup files out.
    void SetUp() override {
        env.set("HOME", home.path().toUtf8());
        bridge.shellPath = "/bin/bash";
        bridge.startDirectory = home.path();
    }

    // Members are destroyed in reverse order: the window with the hosts it owns, then the bridge,
    // then the environment, and the directory last, after what uses it.
    QTemporaryDir home;
    ScopedEnvironment env;
    TerminalBridge bridge;
    QWidget window;
};

TEST_F(HostedSession, TypedKeysPassTheWriteTap) {
    auto *host = new TerminalEmulatorView(bridge, appearanceFor(ColorScheme::dark), &window);
    window.show();
    QString submitted;
    bridge.onKeystrokeLineSubmitted = [&](const QString &line) { submitted = line; };
    const QDateTime before = bridge.lastUserKeystrokeAt();

    QTest::keyClicks(host->view(), "ls");
    QTest::keyClick(host->view(), Qt::Key_Return);
    EXPECT_GT(bridge.lastUserKeystrokeAt(), before);
    EXPECT_EQ(submitted, "ls");
    bridge.shutdown();
}

// A card going away takes only its view: the next card draws the same shell,
// screen and scrollback.
TEST_F(HostedSession, ShowingAgainDrawsTheSameShellAndScrollback) {
    auto *first = new TerminalEmulatorView(bridge, appearanceFor(ColorScheme::dark), &window);
    window.resize(500, 300);
    window.show();
    // A QPointer turns null when its object is destroyed, which is how the test sees that the view
    // went with its card.
    QPointer<IBeamTerminalView> view = first->view();
    const pid_t pid = bridge.shellProcessID();
    ASSERT_GT(pid, 0);
    test::typed(bridge).send("for i in $(seq 1 200); do echo row$i; done");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return bridge.capturedText(5).contains("row200"); }, kViewDeadline));
    // Taken while the first card exists; the second must find the same number before anything new
    // is printed.
    const int scrollback = bridge.terminal().scrollbackLines();
    EXPECT_GT(scrollback, 100);

    delete first; // the card goes away
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(bridge.terminal().isProcessRunning());

    auto *second = new TerminalEmulatorView(bridge, appearanceFor(ColorScheme::dark), &window);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    second->show();
    // Comparing addresses shows that the new view draws the bridge's own terminal, not a copy with
    // the same content.
    EXPECT_EQ(&second->view()->terminal(), &bridge.terminal());
    EXPECT_EQ(bridge.shellProcessID(), pid);
    EXPECT_EQ(bridge.terminal().scrollbackLines(), scrollback);
    test::typed(bridge).send("echo second-card");
    EXPECT_TRUE(korvane::test::waitUntil([&] { return bridge.visibleText(5).contains("second-card"); }, kViewDeadline));
    bridge.shutdown();
}

TEST_F(HostedSession, PaletteIsInstalledOncePerSchemeChange) {
    TerminalEmulatorView host(bridge, appearanceFor(ColorScheme::light), &window);
    IBeamTerminalView &view = *host.view();
    EXPECT_EQ(view.terminal().colors().indexed(1), TerminalPalette::light()[1]);

    host.setAppearance(appearanceFor(ColorScheme::dark));
    EXPECT_EQ(view.terminal().colors().indexed(1), TerminalPalette::dark()[1]);

    // A marker colour survives further updates with the same scheme.
    std::array<QRgb, 16> marked = TerminalPalette::dark();
    marked[1] = qRgb(1, 2, 3);
    view.setAnsiPalette(marked);
    // Installing the palette again here would overwrite the marker with the dark scheme's colour
    // 1.
    host.setAppearance(appearanceFor(ColorScheme::dark));
    auto bigger = appearanceFor(ColorScheme::dark);
    // A new font size is a real change of appearance, yet the scheme is the same, so the palette
    // must still be left alone.
    bigger.fontSize = 15;
    host.setAppearance(bigger);
    EXPECT_EQ(view.terminal().colors().indexed(1), qRgb(1, 2, 3));

    host.setAppearance(appearanceFor(ColorScheme::light));
    EXPECT_EQ(view.terminal().colors().indexed(1), TerminalPalette::light()[1]);
    bridge.shutdown();
}

TEST_F(HostedSession, ShutdownEndsTheShellWithoutRunningOnExit) {
    TerminalEmulatorView host(bridge, appearanceFor(ColorScheme::dark), &window);
    // Read before the shutdown, since the process is looked for by this number afterwards.
    const pid_t pid = bridge.shellProcessID();
    int exits = 0;
    bridge.onExit = [&] { ++exits; };
    ASSERT_TRUE(bridge.isRunning());

    bridge.shutdown();
    EXPECT_FALSE(bridge.isRunning());
    // The bridge reports the end at once, while the process may take a little longer to disappear,
    // hence the wait. The exit count is checked after it, when a late callback has had its chance.
    ASSERT_TRUE(korvane::test::waitUntil([&] { return test::processGone(pid); }, kViewDeadline));
    EXPECT_EQ(exits, 0);
    EXPECT_NE(host.view(), nullptr) << "the card still draws the last screen";
    // Shutting down a second time must change nothing.
    bridge.shutdown();
    EXPECT_FALSE(bridge.isRunning());

    // Writes after the end go nowhere and start nothing.
    test::typed(bridge).send("echo lost");
    EXPECT_FALSE(bridge.isRunning());
}

// The shell's end reaches the session whether or not a card shows it.
TEST_F(HostedSession, AnExitWhileNoCardShowsTheSessionIsReportedAtOnce) {
    auto *first = new TerminalEmulatorView(bridge, appearanceFor(ColorScheme::dark), &window);
    const pid_t pid = bridge.shellProcessID();
    int exits = 0;
    bridge.onExit = [&] { ++exits; };
    delete first;

    test::typed(bridge).send("exit");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return exits == 1; }, kViewDeadline));
    // Checked without a wait: by the time onExit runs, the process must already be gone.
    EXPECT_TRUE(test::processGone(pid));
    EXPECT_FALSE(bridge.isRunning());
}

TEST(TerminalViewHost, PalettesAreTheGoldenOnes) {
    const QList<QStringList> rows = test::readTestDataTable("golden/terminal-palette.tsv");
    ASSERT_EQ(rows.size(), 16);
    for (const QStringList &f : rows) {
        // Each row is an index, then red, green and blue for the dark palette and the same for the
        // light one. The size and index are asserted first because the lines below use them to
        // index.
        ASSERT_EQ(f.size(), 7) << f.join(u'|').toStdString();
        const int index = f[0].toInt();
        ASSERT_LT(index, 16);
        EXPECT_EQ(TerminalPalette::dark()[index], qRgb(f[1].toInt(), f[2].toInt(), f[3].toInt())) << index;
        EXPECT_EQ(TerminalPalette::light()[index], qRgb(f[4].toInt(), f[5].toInt(), f[6].toInt())) << index;
    }
}

// The terminal's font takes the design's size as logical pixels, as every
// other text of the window.
TEST(TerminalViewHost, FontIsSizedInLogicalPixels) {
    const QFont font = TerminalFont::best(13);
    EXPECT_EQ(font.pixelSize(), 13);
    // QFont gives -1 as the point size of a font whose size was set in pixels.
    EXPECT_EQ(font.pointSizeF(), -1);
}

// A frame of more distinct glyphs than the cache holds, after another such
// frame, repaints without drawing any glyph again.
// Box-drawing characters and block elements are drawn from the cell, not
// the font: lines reach the cell's edges, so they join their neighbours in
// the row and the rows above and below, and rounded corners are round.
TEST(TerminalGlyphCache, BoxDrawingFillsTheCellSoLinesJoinAndCornersRound) {
    constexpr int kWidth = 10;
    constexpr int kHeight = 20;
    TerminalGlyphCache cache;
    cache.setFont(QFont(QStringLiteral("monospace")), kWidth, kHeight, 15, 1.0);
    // The cell is 10 by 20, so its centre is (5, 10). That point tells a square corner, which has
    // ink there, from a rounded one, which cuts past it; the double line has strokes through rows
    // 8 and 11 with row 10 blank between them.
    const struct {
        char32_t ch;
        std::vector<QPoint> inked; // in the cell
        std::vector<QPoint> blank;
    } cases[] = {
        {U'\u2500', {{0, 10}, {9, 10}}, {{5, 0}, {5, 19}}},                  // ─
        {U'\u2502', {{5, 0}, {5, 19}}, {{0, 10}, {9, 10}}},                  // │
        {U'\u250C', {{5, 10}, {9, 10}, {5, 19}}, {{0, 10}, {5, 0}}},         // ┌
        {U'\u256D', {{9, 10}, {5, 19}}, {{5, 10}, {0, 10}, {5, 0}, {0, 0}}}, // ╭
        {U'\u2570', {{9, 10}, {5, 0}}, {{5, 10}, {0, 10}, {5, 19}}},         // ╰
        {U'\u2550', {{0, 8}, {9, 11}}, {{0, 10}, {5, 0}}},                   // ═
        {U'\u2588', {{0, 0}, {9, 19}, {5, 10}}, {}},                         // █
        {U'\u2580', {{0, 0}, {9, 9}}, {{5, 10}, {5, 19}}},                   // ▀
        {U'\u259E', {{9, 0}, {0, 19}}, {{0, 0}, {9, 19}}},                   // ▞
    };
    for (const auto &c : cases) {
        const QImage image = cache.glyph(c.ch, nullptr, TerminalGlyphCache::Regular, 0xffffffff, 1).toImage();
        // The glyph's image has padding to the left of the cell, so x is shifted by it while y is
        // used as it is.
        const auto alphaAt = [&](QPoint p) { return qAlpha(image.pixel(cache.padding() + p.x(), p.y())); };
        for (const QPoint &p : c.inked) {
            // Ink must be above 128 and blank below 64; the gap between keeps a half-covered edge
            // pixel from passing as either.
            EXPECT_GT(alphaAt(p), 128) << "U+" << std::hex << uint32_t(c.ch) << std::dec << " at " << p.x() << ','
                                       << p.y();
        }
        for (const QPoint &p : c.blank) {
            EXPECT_LT(alphaAt(p), 64) << "U+" << std::hex << uint32_t(c.ch) << std::dec << " at " << p.x() << ','
                                      << p.y();
        }
    }
}

TEST(TerminalGlyphCache, ARepaintReusesWhatTheLastFrameDrew) {
    TerminalGlyphCache cache;
    cache.setFont(QFont(QStringLiteral("monospace")), 8, 16, 12, 1.0);
    // Draws 6000 consecutive characters, each two cells wide. The ranges from 0x4E00 and 0x6E00 do
    // not overlap, as the first ends at 0x656F.
    const auto frame = [&](char32_t first) {
        for (char32_t ch = first; ch < first + 6000; ++ch) {
            ASSERT_FALSE(cache.glyph(ch, nullptr, TerminalGlyphCache::Regular, 0xffffffff, 2).isNull());
        }
    };
    frame(0x4E00);
    frame(0x6E00);
    const qint64 drawn = cache.rasterised();
    // Two frames of 6000 different characters, each drawn exactly once.
    EXPECT_EQ(drawn, 12000);
    frame(0x6E00);
    EXPECT_EQ(cache.rasterised(), drawn);
    EXPECT_LE(cache.size(), TerminalGlyphCache::kMaxEntries);
}

// Views of one font and cell size draw each glyph once between them; another
// size draws its own.
TEST(TerminalGlyphCache, CachesOfOneFontAndCellShareTheirGlyphs) {
    const QFont font(QStringLiteral("monospace"));
    TerminalGlyphCache first;
    TerminalGlyphCache second;
    TerminalGlyphCache larger;
    first.setFont(font, 8, 16, 12, 1.0);
    second.setFont(font, 8, 16, 12, 1.0);
    larger.setFont(font, 10, 20, 15, 1.0);
    const auto draw = [](TerminalGlyphCache &cache, char32_t from, char32_t to) {
        for (char32_t ch = from; ch <= to; ++ch) {
            ASSERT_FALSE(cache.glyph(ch, nullptr, TerminalGlyphCache::Regular, 0xffc0c0c0, 1).isNull());
        }
    };
    draw(first, U'a', U'z');
    draw(second, U'a', U'z');
    draw(second, U'A', U'Z');
    // The first cache's 26 small letters serve the second as well, which adds only its 26
    // capitals. Both report 52 because the count belongs to the shared glyphs, not to one cache.
    EXPECT_EQ(first.rasterised(), 52);
    EXPECT_EQ(second.rasterised(), 52);
    EXPECT_EQ(first.glyph(U'q', nullptr, TerminalGlyphCache::Regular, 0xffc0c0c0, 1).toImage(),
              second.glyph(U'q', nullptr, TerminalGlyphCache::Regular, 0xffc0c0c0, 1).toImage());
    draw(larger, U'a', U'z');
    EXPECT_EQ(larger.rasterised(), 26);
    EXPECT_EQ(first.rasterised(), 52);
}

TEST(TerminalViewHost, FrameNeverSmallerThanTheMinimum) {
    TerminalBridge bridge;
    IBeamTerminalView view(bridge);
    view.resize(100, 50);
    // The requested 100 by 50 is below the minimum both ways, so each dimension is raised to its
    // own limit.
    EXPECT_EQ(view.size(), QSize(240, 96));
    EXPECT_EQ(view.cursor().shape(), Qt::IBeamCursor);
}

TEST(TerminalViewHost, DirectoryReportsAreNormalisedOnTheMainThreadLater) {
    TerminalBridge bridge;
    TerminalViewCoordinator coordinator(&bridge);
    const QString home = bridge.currentDirectory();
    // Decoding happens once: "%2541" becomes "%41", not "A". A byte that is not valid UTF-8, such
    // as %FF, becomes U+FFFD, and a blank report leaves the directory as it was.
    const struct {
        QString report;
        QString directory;
    } cases[] = {
        {"file://build-host/tmp/a%20b", "/tmp/a b"},
        {"file:///tmp/My%20Project%231%2541", "/tmp/My Project#1%41"},
        {"file://host/tmp/%C3%A9t%C3%A9", QString::fromUtf8("/tmp/\xc3\xa9t\xc3\xa9")},
        {"file://host/tmp/a%FFb/c", QStringLiteral("/tmp/a\uFFFDb/c")},
        // Sent raw: a blank, "#" or a lone "%" means nothing is encoded.
        {"file://host/tmp/My Project#1%41", "/tmp/My Project#1%41"},
        {"file://host/tmp/100%", "/tmp/100%"},
        {QString::fromUtf8("file://host/tmp/\xc3\xa9%41"), QString::fromUtf8("/tmp/\xc3\xa9%41")},
        {"  /plain/path \n", "/plain/path"},
        {"   ", home},
        {"", home},
    };
    for (const auto &c : cases) {
        // Puts back the starting directory, so a blank report is not judged against what the row
        // before it left.
        bridge.setCurrentDirectory(home);
        coordinator.hostCurrentDirectoryUpdate(c.report);
        EXPECT_EQ(bridge.currentDirectory(), home) << "applied later, not at once";
        // Runs the update that the coordinator left for the event loop; until then the bridge must
        // still show the old directory.
        QCoreApplication::processEvents();
        EXPECT_EQ(bridge.currentDirectory(), c.directory) << c.report.toStdString();
    }
}

} // namespace
