#pragma once
// A test fixture with a hub launched in a home of the test's own.
#include "Models/SessionStore.h"
#include "support/HubHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

class LaunchedHub : public ::testing::Test {
protected:
    void SetUp() override { hub = home.launch(); }

    HubHome home;
    std::unique_ptr<SessionStore> hub;
};

} // namespace korvane::test
