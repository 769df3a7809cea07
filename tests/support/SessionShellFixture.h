#pragma once

// A session model with a real bash on a real pseudo-terminal, no view, in an
// empty home folder of its own.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "support/ProcessWatch.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"
#include "terminal/ProcessTerminal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace korvane::test {

class SessionShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty home: the user's own start-up files play no part.
        env.set("HOME", home.path().toUtf8());
        env.unset("ZDOTDIR");
        session = std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(home.path()));
        session->bridge().shellPath = QStringLiteral("/bin/bash");
    }

    // Waits for the shell to end, so what it writes as it exits (its
    // history file) lands before the home folder is removed.
    void TearDown() override {
        const pid_t shell = session->bridge().shellProcessID();
        session->shutdown();
        if (shell > 0) {
            EXPECT_TRUE(waitUntil([shell] { return processGone(shell); }));
        }
    }

    // Starts the session's shell with no view, at `rows` x 86 (what a
    // 700 x 400 card holds, or taller), recording every write to it.
    void startShell(int rows = 24) {
        session->startSessionIfNeeded();
        TerminalBridge *bridge = &session->bridge();
        bridge->terminal().resize(rows, 86);
        // Every write to the shell is recorded on its way to the bridge.
        bridge->terminal().setWriteTap([this, bridge](QByteArrayView bytes) {
            written += bytes.toByteArray();
            bridge->captureKeystrokes(bytes);
        });
        bridge->startShellIfNeeded();
    }

    pid_t shellPID() const { return session->bridge().terminal().processId(); }

    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    QTemporaryDir home;
    ScopedEnvironment env;
    std::unique_ptr<TerminalViewModel> session;
    // What was written to the shell since it started.
    QByteArray written;
};

} // namespace korvane::test
