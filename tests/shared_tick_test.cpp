// The activity tick every session shares: sessions started at different
// moments look at their screens in one wake-up of the app, a member closed
// by an earlier beat of the same tick is passed over, and no timer runs once
// the last member has left.
#include "Models/SharedTick.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"

#include "support/ScopedEnvironment.h"
#include "support/SessionTestAccess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

using namespace korvane;
using korvane::test::waitUntil;
using Access = korvane::TerminalViewModelTestAccess;

namespace {

constexpr std::chrono::milliseconds kSessionTick{200};

// Lets the event loop run for about `milliseconds`.
void letRun(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= milliseconds; });
}

TEST(SharedTickTest, SessionsStartedApartLookAtTheirScreensInOneWakeUp) {
    QTemporaryDir home;
    test::ScopedEnvironment env;
    env.set("HOME", home.path().toUtf8());
    const std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    std::unique_ptr<TerminalViewModel> sessions[2];
    for (auto &session : sessions) {
        session = std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(home.path()));
        session->setActivityInterval(kSessionTick);
    }
    // Half a tick apart: each on a timer of its own would look half a tick
    // after the other.
    Access::startTicks(*sessions[0]);
    letRun(int(kSessionTick.count() / 2));
    Access::startTicks(*sessions[1]);

    // The folder-trust question on both screens at once; the next tick of
    // each raises its notice. The first notice marks the end of its turn of
    // the event loop; the second must come before that mark.
    bool firstSeen = false;
    bool firstTurnOver = false;
    std::optional<bool> secondInFirstsTurn;
    // The mark's timer ends with the test, before the flags it sets.
    QObject markOwner;
    for (auto &session : sessions) {
        QObject::connect(session.get(), &TerminalViewModel::autoConfirmToastChanged, session.get(), [&] {
            if (!firstSeen) {
                firstSeen = true;
                QTimer::singleShot(0, &markOwner, [&] { firstTurnOver = true; });
            } else if (!secondInFirstsTurn) {
                secondInFirstsTurn = !firstTurnOver;
            }
        });
    }
    for (auto &session : sessions) {
        session->bridge().captureOutput(
            QByteArrayLiteral("Do you trust the files in this folder?\n\xE2\x9D\xAF 1. Yes, proceed\n  2. No, exit\n"));
    }
    ASSERT_TRUE(waitUntil([&] { return secondInFirstsTurn.has_value(); }));
    EXPECT_TRUE(*secondInFirstsTurn);
    for (auto &session : sessions) {
        // Its notices outlive the flags they set otherwise.
        QObject::disconnect(session.get(), &TerminalViewModel::autoConfirmToastChanged, nullptr, nullptr);
        session->shutdown();
    }
}

TEST(SharedTickTest, AMemberClosedByAnEarlierBeatOfTheTickDoesNotBeat) {
    constexpr std::chrono::milliseconds kPeriod{30};
    int closingBeats = 0;
    int closedBeats = 0;
    int laterBeats = 0;
    std::unique_ptr<SharedTick::Membership> closed;
    const std::unique_ptr<SharedTick::Membership> closing = SharedTick::join(kPeriod, [&] {
        ++closingBeats;
        closed.reset();
    });
    closed = SharedTick::join(kPeriod, [&] { ++closedBeats; });
    const std::unique_ptr<SharedTick::Membership> later = SharedTick::join(kPeriod, [&] { ++laterBeats; });

    ASSERT_TRUE(waitUntil([&] { return laterBeats >= 3; }));
    EXPECT_EQ(closedBeats, 0);
    EXPECT_GE(closingBeats, 3);
}

TEST(SharedTickTest, NoTimerRunsOnceTheLastMemberHasLeftEvenFromItsOwnBeat) {
    constexpr std::chrono::milliseconds kPeriod{40};
    int beats = 0;
    std::unique_ptr<SharedTick::Membership> member = SharedTick::join(kPeriod, [&] {
        ++beats;
        member.reset();
    });
    EXPECT_TRUE(SharedTick::running(kPeriod));
    ASSERT_TRUE(waitUntil([&] { return member == nullptr; }));
    EXPECT_FALSE(SharedTick::running(kPeriod));
    letRun(int(kPeriod.count()) * 3);
    EXPECT_EQ(beats, 1);

    // Joining again starts the timer again.
    member = SharedTick::join(kPeriod, [&] { ++beats; });
    ASSERT_TRUE(waitUntil([&] { return beats >= 2; }));
    member.reset();
    EXPECT_FALSE(SharedTick::running(kPeriod));
}

} // namespace
