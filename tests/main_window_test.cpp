/*
 * Checks the main window's opening and minimum size, and that a termination signal reaches Qt as
 * an ordinary signal.
 */
#include "Services/QuitOnSignal.h"
#include "Views/MainWindow.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

using korvane::MainWindow;

TEST(MainWindow, OpensAtDefaultSizeAndKeepsItsMinimum) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, korvane::test::scaledDeadline(5000)));
    EXPECT_EQ(window.size(), MainWindow::kDefaultSize);
    window.resize(100, 100);
    // Qt clamps a resize below the minimum size.
    EXPECT_EQ(window.size(), MainWindow::kMinimumSize);
}

TEST(QuitOnSignal, TerminationSignalBecomesAnOrdinaryQuit) {
    korvane::QuitOnSignal quitOnSignal;
    QSignalSpy signalled(&quitOnSignal, &korvane::QuitOnSignal::signalled);
    ::raise(SIGTERM);
    // wait() counts only emissions that arrive while it runs the event loop, so the report must
    // not be emitted inside raise() itself.
    ASSERT_TRUE(signalled.wait(korvane::test::scaledDeadline(5000)));
    EXPECT_EQ(signalled.first().first().toInt(), SIGTERM);
}
