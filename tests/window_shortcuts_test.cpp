// The window's own keys: which layout each split key switches to, and the
// Escape key going to the overlays only while one is open.
#include "Views/WindowShortcuts.h"
#include "support/WaitUntil.h"
#include "terminal/TerminalView.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

using korvane::AppCommand;
using korvane::SplitLayout;

// A split key pressed in its own layout goes back to single, and from any other layout in the
// table it goes to its own. halfVertical does not count as the half key's own layout, so splitHalf
// moves from there to halfHorizontal. splitSingle is no toggle: from single it stays at single.
TEST(SplitShortcuts, HalfAndQuadToggleWithSingleAndSingleAlwaysWins) {
    struct Case {
        AppCommand command;
        SplitLayout current;
        SplitLayout target;
    };
    const Case cases[] = {
        {AppCommand::splitHalf, SplitLayout::single, SplitLayout::halfHorizontal},
        {AppCommand::splitHalf, SplitLayout::halfHorizontal, SplitLayout::single},
        {AppCommand::splitHalf, SplitLayout::quad, SplitLayout::halfHorizontal},
        {AppCommand::splitHalf, SplitLayout::halfVertical, SplitLayout::halfHorizontal},
        {AppCommand::splitHalf, SplitLayout::custom, SplitLayout::halfHorizontal},
        {AppCommand::splitQuad, SplitLayout::halfVertical, SplitLayout::quad},
        {AppCommand::splitQuad, SplitLayout::quad, SplitLayout::single},
        {AppCommand::splitQuad, SplitLayout::custom, SplitLayout::quad},
        {AppCommand::splitSingle, SplitLayout::single, SplitLayout::single},
        {AppCommand::splitSingle, SplitLayout::quad, SplitLayout::single},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(korvane::splitShortcutTarget(c.command, c.current), c.target)
            << static_cast<int>(c.command) << " from " << korvane::rawValue(c.current).toStdString();
    }
    // A command that is no split key yields nullopt, not the current layout, so a caller can tell
    // it apart from a split key that changes nothing.
    EXPECT_EQ(korvane::splitShortcutTarget(AppCommand::newTerminal, SplitLayout::quad), std::nullopt);
}

namespace {

// A window whose working layer holds a terminal view in focus, recording
// what the terminal would send to its program.
class EscapeWindow : public ::testing::Test {
protected:
    // The handler reads overlayOpen through a lambda when it needs the answer, so a test may set
    // the flag after this has run. Focus comes last because a widget gets keyboard focus only in
    // an active window.
    void SetUp() override {
        auto *layout = new QVBoxLayout(&window);
        scope = new QWidget;
        auto *inner = new QVBoxLayout(scope);
        terminal = new korvane::TerminalView;
        inner->addWidget(terminal);
        layout->addWidget(scope);
        terminal->terminal().setWriteTap([this](QByteArrayView bytes) { typed += bytes.toByteArray(); });
        handler = new korvane::EscapeHandler(
            scope, [this] { return overlayOpen; }, [this] { ++dismissed; });
        window.show();
        window.activateWindow();
        // A fatal failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, korvane::test::scaledDeadline(5000)));
        terminal->setFocus();
    }

    // The pointers below refer to objects that belong to the window's widget tree, so the fixture
    // has no clean-up of its own.
    QWidget window;
    QWidget *scope = nullptr;
    korvane::TerminalView *terminal = nullptr;
    korvane::EscapeHandler *handler = nullptr;
    bool overlayOpen = false;
    int dismissed = 0;
    QByteArray typed;
};

} // namespace

TEST_F(EscapeWindow, ReachesTheTerminalWhileNoOverlayIsOpen) {
    QTest::keyClick(terminal, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(typed, QByteArray("\x1b"));
}

// The dismiss callback counts but leaves overlayOpen true, so the second Escape is taken as well
// and the count reaches 2.
TEST_F(EscapeWindow, ClosesAnOverlayInsteadOfReachingTheTerminal) {
    overlayOpen = true;
    QTest::keyClick(terminal, Qt::Key_Escape);
    QTest::keyClick(terminal, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(typed, QByteArray());
    // Escape with a modifier is another key: the terminal's.
    QTest::keyClick(terminal, Qt::Key_Escape, Qt::AltModifier);
    EXPECT_EQ(dismissed, 2);
    EXPECT_FALSE(typed.isEmpty());
}

// The flag says an overlay is open, yet the hidden layer must not claim the key: a terminal
// outside it gets the Escape byte.
TEST_F(EscapeWindow, DoesNothingWhileItsLayerIsNotShownOrOnceItIsGone) {
    overlayOpen = true;
    scope->hide();
    auto *other = new korvane::TerminalView(&window);
    other->terminal().setWriteTap([this](QByteArrayView bytes) { typed += bytes.toByteArray(); });
    window.layout()->addWidget(other);
    other->show();
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(typed, QByteArray("\x1b"));

    // From here on scope, terminal and handler dangle. The next key press shows that the dismiss
    // callback no longer runs.
    delete scope; // the handler goes with its layer
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 0);
}
