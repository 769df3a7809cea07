// The stage with real terminals: bash on a real pseudo-terminal in every
// card, on the offscreen platform.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Views/IBeamTerminalView.h"
#include "Views/TerminalStage.h"
#include "support/FakeStageHub.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace korvane;
using korvane::test::FakeStageHub;
using korvane::test::waitUntil;

namespace {

// Runs three bash sessions behind a fake hub. Tests change the split through the hub, call
// settle(), and then read the terminals through the sessions rather than the widgets.
class StageShellTest : public ::testing::Test {
protected:
    // The order matters: the environment and the shell path must be set before a session can start
    // its shell, since a child process takes its environment at launch.
    void SetUp() override {
        // An empty home: the user's own start-up files play no part.
        env.set("HOME", home.path().toUtf8());
        // zsh looks here for its start-up files in preference to HOME.
        env.unset("ZDOTDIR");
        hub = std::make_unique<FakeStageHub>();
        hub->shellPath = QStringLiteral("/bin/bash");
        for (int i = 0; i < 3; ++i) {
            hub->openSession();
        }
        hub->setActiveID(hub->session(0)->id());
        window.resize(1000, 600);
        // The window is the parent and owns the stage, so the raw pointer is never deleted here.
        stage = new TerminalStage(*hub, TerminalCardHost::terminalContent(), &window);
        stage->setGeometry(0, 0, 1000, 600);
        window.show();
        stage->layoutNow();
    }

    void TearDown() override {
        hub.reset(); // ends the shells
    }

    TerminalViewModel &session(int i) const { return *hub->session(i); }
    // Looked up on every call, because a layout change may replace the widget; do not keep the
    // pointer across one.
    IBeamTerminalView *view(int i) const { return IBeamTerminalView::shownIn(window, session(i).bridge()); }
    pid_t shellPID(int i) const { return session(i).bridge().shellProcessID(); }

    // Every line the terminal holds, scrollback first.
    QStringList allLines(int i) const {
        // Scrolls the terminal itself, so the view ends at the bottom wherever it was before.
        ProcessTerminal &terminal = session(i).bridge().terminal();
        const int back = terminal.scrollbackLines();
        QStringList lines;
        // With 2 lines of scrollback, offset 2 puts the oldest line in row 0 and offset 1 the
        // next; the loop after it reads the live screen. Trimming lets callers match whole lines.
        for (int offset = back; offset > 0; --offset) {
            terminal.setScrollOffset(offset);
            lines.append(terminal.rowText(0).trimmed());
        }
        terminal.setScrollOffset(0);
        for (int row = 0; row < terminal.rows(); ++row) {
            lines.append(terminal.rowText(row).trimmed());
        }
        return lines;
    }

    void settle() {
        stage->layoutNow();
        // A timeout fails the test but returns from this helper only, so the caller's next checks
        // still run.
        ASSERT_TRUE(waitUntil([this] { return stage->isSettled(); }));
    }

    // Declared first and so destroyed last: the directory outlasts everything that uses it as
    // home.
    QTemporaryDir home;
    korvane::test::ScopedEnvironment env;
    std::unique_ptr<FakeStageHub> hub;
    QWidget window;
    TerminalStage *stage = nullptr;
};

} // namespace

// Compares process ids and old output after each step. The steps build on one another, so their
// order is part of the test.
TEST_F(StageShellTest, SwitchingLayoutsKeepsEveryShellAndItsScrollback) {
    QList<pid_t> pids;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitUntil([&] { return shellPID(i) > 0; })) << "every card starts its shell, shown or not";
        pids.append(shellPID(i));
        // The marker is printed by the shell; the command line spells it
        // differently.
        test::typed(session(i).bridge()).send(QStringLiteral("echo KEEP-$((40+%1)); seq 1 300").arg(i));
    }
    for (int i = 0; i < 3; ++i) {
        const QString marker = QStringLiteral("KEEP-%1").arg(40 + i);
        // The list match needs a whole line, so the typed command, which also contains 300, does
        // not count. The marker is printed before the numbers, so it needs no wait of its own.
        ASSERT_TRUE(waitUntil([&] { return allLines(i).contains(QStringLiteral("300")); })) << i;
        ASSERT_TRUE(allLines(i).contains(marker)) << i;
    }

    const auto assign = [this](int i, int pane) { hub->assignSessionToPane(session(i).id(), pane); };
    const struct {
        const char *name;
        std::function<void()> change;
    } steps[] = {
        {"quad",
         [&] {
             // The layout comes first, because pane 3 exists only once the grid has four panes.
             hub->chooseSplitLayout(SplitLayout::quad);
             assign(1, 1);
             assign(2, 3);
         }},
        {"stacked",
         [&] {
             hub->chooseSplitLayout(SplitLayout::halfVertical);
             assign(2, 1);
         }},
        {"4 x 4",
         [&] {
             hub->chooseCustomGrid(4, 4);
             // The last pane of a 4 x 4 grid, whose indices run from 0 to 15.
             assign(1, 15);
             assign(2, 6);
         }},
        {"panes swapped", [&] { assign(1, 6); }},
        {"single", [&] { hub->chooseSplitLayout(SplitLayout::single); }},
        {"side by side",
         [&] {
             hub->addPane();
             assign(2, 1);
         }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        settle();
        // Covers all three sessions, including those the current layout gives no pane.
        for (int i = 0; i < 3; ++i) {
            // A card's view may be made again; the shell and its lines stay.
            EXPECT_EQ(shellPID(i), pids[i]) << i;
            // Signal 0 delivers nothing and only asks whether the process exists.
            EXPECT_EQ(::kill(pids[i], 0), 0) << "shell " << i << " still runs";
            const QStringList lines = allLines(i);
            EXPECT_TRUE(lines.contains(QStringLiteral("KEEP-%1").arg(40 + i))) << i;
            // A line from the middle of the output shows that the history in between survived, not
            // just its ends.
            EXPECT_TRUE(lines.contains(QStringLiteral("150"))) << i;
        }
    }
    // The shells still answer.
    test::typed(session(2).bridge()).send(QStringLiteral("echo STILL-$((1+1))"));
    // The typed text holds the sum unevaluated, so this line can only come from a running shell.
    EXPECT_TRUE(waitUntil([&] { return allLines(2).contains(QStringLiteral("STILL-2")); }));
}

TEST_F(StageShellTest, ClickInAnotherPaneActivatesItAndReachesTheTerminal) {
    hub->chooseSplitLayout(SplitLayout::quad);
    hub->assignSessionToPane(session(1).id(), 1);
    // Another session has to be active first, or the click would have nothing to change.
    hub->setActiveID(session(0).id());
    settle();
    ASSERT_TRUE(waitUntil([&] { return shellPID(1) > 0; }));
    // The program in pane 1 asks for mouse reports and echoes what it gets,
    // so a click that reaches the terminal shows up on its screen.
    test::typed(session(1).bridge()).send(QStringLiteral("printf '\\033[?1000h'; echo READY; cat -v"));
    // A line reading just READY is output, not the typed command, and it follows the printf, so
    // mouse reporting has been requested by then.
    ASSERT_TRUE(waitUntil([&] { return allLines(1).contains(QStringLiteral("READY")); }));

    // Drops the calls made during setup, so the exact comparison below sees only what the click
    // causes.
    hub->calls.clear();
    QTest::mouseClick(view(1), Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_EQ(hub->activeID(), session(1).id());
    // One entry means that press and release together select the session just once.
    EXPECT_EQ(hub->calls, QStringList{"select " + FakeStageHub::name(session(1).id())});
    // A mouse report in this mode starts with ESC [ M, and ESC in caret form is ^[, hence ^[[M on
    // the screen. It arrives by way of the pseudo-terminal, so the test has to wait for it.
    EXPECT_TRUE(waitUntil([&] { return session(1).bridge().visibleText(40).contains(QStringLiteral("^[[M")); }))
        << session(1).bridge().visibleText(40).toStdString();
}
