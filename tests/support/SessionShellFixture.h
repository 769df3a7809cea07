#pragma once

// A session model with a real bash on a real pseudo-terminal, hosted in a
// real view on the offscreen platform, in an empty home folder of its own.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "Views/IBeamTerminalView.h"
#include "Views/TerminalEmulatorView.h"
#include "support/ProcessWatch.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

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
        host.reset();
        if (shell > 0) {
            EXPECT_TRUE(waitUntil([shell] { return processGone(shell); }));
        }
    }

    // Creates the session's terminal view, which starts the shell.
    void showTerminal() {
        session->startSessionIfNeeded();
        host = std::make_unique<TerminalEmulatorView>(session->bridge(), darkAppearance());
        host->resize(700, 400);
        host->show();
        ASSERT_NE(session->bridge().term(), nullptr);
        // Every write to the shell is recorded on its way to the bridge.
        TerminalBridge *bridge = &session->bridge();
        bridge->term()->terminal().setWriteTap([this, bridge](QByteArrayView bytes) {
            written += bytes.toByteArray();
            bridge->captureKeystrokes(bytes);
        });
    }

    pid_t shellPID() const { return session->bridge().term()->terminal().processId(); }

    static TerminalEmulatorView::Appearance darkAppearance() {
        return {13, QColor(220, 220, 220), QColor(30, 30, 30), ColorScheme::dark};
    }

    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    QTemporaryDir home;
    ScopedEnvironment env;
    std::unique_ptr<TerminalViewModel> session;
    std::unique_ptr<TerminalEmulatorView> host;
    // What was written to the shell since the terminal was shown.
    QByteArray written;
};

} // namespace korvane::test
