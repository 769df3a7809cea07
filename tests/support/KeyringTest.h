#pragma once
// A test suite that runs against a real keyring: one private bus with an
// unlocked gnome-keyring for the whole program, since the process keeps its
// first session-bus connection and the bus must not change between tests.
#include "support/PrivateKeyring.h"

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

    static inline PrivateKeyring *keyring = nullptr;
};

} // namespace korvane::test
