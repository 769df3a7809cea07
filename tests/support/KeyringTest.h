#pragma once
// A test suite that runs against a real keyring: one private bus with an
// unlocked gnome-keyring for the whole program, since the process keeps its
// first session-bus connection and the bus must not change between tests.
#include "support/PrivateKeyring.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace korvane::test {

class KeyringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { keyring = new PrivateKeyring; }
    static void TearDownTestSuite() {
        delete keyring;
        keyring = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(keyring->isReady()) << keyring->problem().toStdString(); }
    // A keychain job deletes itself on a later turn of the event loop, and
    // a test that waited for its answer with a loop of its own may end
    // before one runs: the finished jobs and their queued answers go now,
    // not leaked at the program's end.
    void TearDown() override {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static inline PrivateKeyring *keyring = nullptr;
};

} // namespace korvane::test
