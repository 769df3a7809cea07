#pragma once

// Starts a fake agent in a session's shell and waits until the session
// itself sees the agent holding its terminal, so text the hub types next
// goes to the agent, never to the shell.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/ShellQuote.h"
#include "support/FakeAgentScenario.h"
#include "support/SessionTestAccess.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace korvane::test {

inline void startFakeAgent(TerminalViewModel &session, FakeAgentScenario &agent) {
    const QString tool = agent.write();
    const auto started = [&] {
        return !session.bridge().shellInForeground() && session.bridge().visibleText(10).contains("? for shortcuts");
    };
    // A child forked elsewhere in this process at the moment the tool was
    // written still holds it open until that child starts its own program,
    // and the kernel refuses to run a file open for writing: the shell then
    // says so, and running it again a moment later works.
    const auto refused = [&] { return session.bridge().visibleText(40).contains("Text file busy"); };
    for (int attempt = 0; attempt < 3; ++attempt) {
        test::typed(session.bridge()).send(*shellQuote(tool));
        if (!waitUntil([&] { return started() || refused(); }) || started()) {
            break;
        }
        test::typed(session.bridge()).send(QStringLiteral("printf '\\033[H\\033[2J'"));
        ASSERT_TRUE(waitUntil([&] { return !refused(); }));
    }
    ASSERT_TRUE(started()) << "shell in the foreground: " << session.bridge().shellInForeground() << ", screen:\n"
                           << session.bridge().visibleText(40).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !TerminalViewModelTestAccess::probeInFlight(session); }));
    session.probeClaudeNow();
    ASSERT_TRUE(waitUntil(
        [&] { return !TerminalViewModelTestAccess::probeInFlight(session) && session.isAgentProcessRunning(); }));
    ASSERT_TRUE(session.agentHoldsTerminal());
}

} // namespace korvane::test
