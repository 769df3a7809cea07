#pragma once

// Starts a fake agent in a session's shell and waits until the session
// itself sees the agent holding its terminal, so text the hub types next
// goes to the agent, never to the shell.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/ShellQuote.h"
#include "support/FakeAgentScenario.h"
#include "support/SessionTestAccess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace korvane::test {

inline void startFakeAgent(TerminalViewModel &session, FakeAgentScenario &agent) {
    session.bridge().send(*shellQuote(agent.write()));
    ASSERT_TRUE(waitUntil([&] {
        return !session.bridge().shellInForeground() && session.bridge().visibleText(10).contains("? for shortcuts");
    })) << "shell in the foreground: "
        << session.bridge().shellInForeground() << ", screen:\n"
        << session.bridge().visibleText(40).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !TerminalViewModelTestAccess::probeInFlight(session); }));
    session.probeClaudeNow();
    ASSERT_TRUE(waitUntil(
        [&] { return !TerminalViewModelTestAccess::probeInFlight(session) && session.isAgentProcessRunning(); }));
    ASSERT_TRUE(session.agentHoldsTerminal());
}

} // namespace korvane::test
