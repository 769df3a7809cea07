#pragma once

// A terminal session whose shell is a real bash in an empty home folder, so
// the user's own start-up files play no part. The shell starts when the
// session's terminal is first shown or written to.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>

#include <memory>

namespace korvane::test {

class BashSession {
public:
    BashSession() {
        env.set("HOME", home.path().toUtf8());
        env.unset("ZDOTDIR");
        session = std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(home.path()));
        session->bridge().shellPath = QStringLiteral("/bin/bash");
    }
    BashSession(const BashSession &) = delete;
    BashSession &operator=(const BashSession &) = delete;
    ~BashSession() { session->shutdown(); }

    TerminalViewModel &operator*() const { return *session; }
    TerminalViewModel *operator->() const { return session.get(); }

    // 0 while no shell runs.
    pid_t shellPID() const { return session->bridge().shellProcessID(); }

    // Waits for the shell's first prompt on screen.
    bool waitForPrompt() const {
        return waitUntil([this] { return shellPID() > 0 && !session->bridge().visibleText(5).isEmpty(); });
    }

    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    QTemporaryDir home;
    ScopedEnvironment env;
    std::unique_ptr<TerminalViewModel> session;
};

} // namespace korvane::test
