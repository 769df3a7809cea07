/*
 * Reads the agent's screen and writes keys to its terminal, each write behind a check made just
 * before it. The bridge and the two callbacks are asked anew each time, since nothing is cached
 * here. A text is sent in two steps, type() and then pressReturn(), while a first-run question
 * takes moveFirstRunSelection() and confirmFirstRunOption(). A false result means nothing was
 * sent, so a caller must not count the key as pressed.
 */
#include "Models/AgentInput.h"

#include "Models/TerminalBridge.h"
#include "Services/AgentScreen.h"
#include "Services/ClaudeActivityParser.h"
#include "Services/Text.h"

#include <cstdlib>

namespace korvane {

namespace {

// As many rows as the kick-off reads for its dialog check.
constexpr int kAgentInputScreenLines = 40;
const QString kReturnKey = QStringLiteral("\r");

} // namespace

AgentInput::AgentInput(TerminalBridge &bridge, std::function<bool()> agentRuns, std::function<bool()> shellAlive)
    : bridge_(bridge), agentRuns_(std::move(agentRuns)), shellAlive_(std::move(shellAlive)) {}

bool AgentInput::agentHoldsTerminal() const {
    return agentRuns_() && !bridge_.shellInForeground();
}

bool AgentInput::otherProgramInFront() const {
    return shellAlive_() && !bridge_.shellInForeground() && !agentRuns_();
}

AgentScreenReading AgentInput::reading() const {
    return AgentScreen::read(bridge_.drawnRows(kAgentInputScreenLines), bridge_.ownTexts());
}

bool AgentInput::questionOpen() const {
    return agentHoldsTerminal() && reading().questionOpen();
}

bool AgentInput::inputBoxShows() const {
    return agentHoldsTerminal() && reading().inputBoxShows();
}

quint64 AgentInput::screenRevision() const {
    return bridge_.screenRevision();
}

bool AgentInput::showsWork() const {
    if (!agentHoldsTerminal()) {
        return false;
    }
    const WorkerActivity activity =
        ClaudeActivityParser::parse(bridge_.screenRows(kAgentInputScreenLines), bridge_.ownTexts());
    return activity.isThinking || !activity.actions.isEmpty() || activity.tokenEstimate > 0 || activity.isWorkflow;
}

pid_t AgentInput::foregroundGroup() const {
    return bridge_.terminalForegroundGroup();
}

bool AgentInput::type(const QString &text) {
    if (!agentHoldsTerminal() || !reading().boxEmpty()) {
        return false;
    }
    // A control character in it would act as a key on the agent or on the
    // line editor behind it.
    const QString line = text::typableLine(text);
    // Noted before it is sent, so the echo is already among ownTexts() when the screen is next
    // read.
    bridge_.noteOwnText(line);
    bridge_.sendRaw(line);
    return true;
}

bool AgentInput::pressReturn() {
    // The box may hold text here, unlike in type(), because the Return follows what type() put
    // there.
    if (!inputBoxShows()) {
        return false;
    }
    bridge_.sendRaw(kReturnKey);
    return true;
}

bool AgentInput::moveFirstRunSelection(int moves) {
    if (!agentHoldsTerminal()) {
        return false;
    }
    // The sign gives the direction and the size the count: -2 sends Up twice. Zero sends nothing
    // and still returns true.
    for (int i = 0; i < std::abs(moves); ++i) {
        bridge_.sendKey(moves > 0 ? TerminalKey::Down : TerminalKey::Up);
    }
    return true;
}

bool AgentInput::confirmFirstRunOption() {
    if (!agentHoldsTerminal()) {
        return false;
    }
    // Sent directly, since pressReturn() would refuse: it needs the input box showing, not a
    // question.
    bridge_.sendRaw(kReturnKey);
    return true;
}

bool AgentInput::interrupt() {
    if (!agentHoldsTerminal()) {
        return false;
    }
    constexpr uint8_t kInterruptKey = 3;
    bridge_.sendControl(kInterruptKey);
    return true;
}

} // namespace korvane
