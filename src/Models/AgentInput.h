#pragma once

#include "Services/AgentScreen.h"

#include <QString>

#include <functional>
#include <sys/types.h>

namespace korvane {

class TerminalBridge;

// The one way keys reach the agent in a terminal: only while an agent
// process holds the terminal, and only into what the key is for, both
// checked at the moment of writing. Text goes only into the tool's own input
// box, drawn last on screen and empty; a Return only into that box; the
// first-run keys only after a launch the app typed itself (the caller reads
// which question it is). What a model, the dashboard or the chat wrote
// arrives as plain characters. The order and the confirmation of texts are
// AgentConversation's.
class AgentInput {
public:
    // Types into `bridge`'s terminal while `agentRuns` says an agent process
    // runs there (the session's own look, whose foreground group still holds
    // the terminal) and the bridge's shell does not hold the terminal;
    // `shellAlive` says the session's shell has not exited.
    AgentInput(TerminalBridge &bridge, std::function<bool()> agentRuns, std::function<bool()> shellAlive);

    // An agent process holds the terminal: typed text reaches it, not a shell.
    bool agentHoldsTerminal() const;
    // Neither the agent as last seen nor the shell holds the terminal: a
    // program the agent started (or one that came after it) is in front,
    // and what is typed would reach that program.
    bool otherProgramInFront() const;
    // The agent's screen as read now, without the app's own notes and lines.
    AgentScreenReading reading() const;
    // The agent holds the terminal and its screen asks the user something.
    bool questionOpen() const;
    // The agent holds the terminal and shows its input box, with no
    // question over it.
    bool inputBoxShows() const;
    // Moves on whenever the terminal's screen changes.
    quint64 screenRevision() const;
    // The agent's screen shows it at work (thinking, a tool action, a token
    // count, a workflow).
    bool showsWork() const;
    // The process group that holds the terminal now.
    pid_t foregroundGroup() const;

    // Types `text` as plain characters, without a Return, into the empty
    // input box; false, and nothing typed, anywhere else.
    bool type(const QString &text);
    // One Return into the input box; false, and nothing sent, when no box
    // shows.
    bool pressReturn();
    // Keys into the agent's first-run question: the selection moved by
    // `moves` options (down when positive), or the selected option chosen
    // with Return. False, and nothing typed, when no agent holds the
    // terminal.
    bool moveFirstRunSelection(int moves);
    bool confirmFirstRunOption();
    // Ctrl+C into the agent, which ends its turn; false, and nothing sent,
    // when no agent holds the terminal.
    bool interrupt();

private:
    TerminalBridge &bridge_;
    std::function<bool()> agentRuns_;
    std::function<bool()> shellAlive_;
};

} // namespace korvane
