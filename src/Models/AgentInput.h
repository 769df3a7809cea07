#pragma once

#include "Services/AgentScreen.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace korvane {

class ActionScheduler;
class TerminalBridge;

// The one way text reaches the agent in a terminal: whatever a model, the
// dashboard, the chat or a plan wants the agent to read is typed here, and
// only while an agent process holds the terminal and no question is open on
// its screen, both checked at the moment of writing, and one text at a time:
// a line typed with a Return to follow holds back the next text until that
// Return went. What asks to be delivered while a question is open waits in
// order and follows once the user has answered and the agent's input box is
// back; a Stop, a close or
// the agent leaving drops it. A supervision pass's correction is not held:
// the pass judges no terminal with a question open, and what it had to say
// is stale by the time the user has answered, so it is dropped instead.
// Everything runs on the main thread.
class AgentInput : public QObject {
    Q_OBJECT

public:
    // How a line is submitted once typed.
    enum class Submit { delayedReturn, atOnce };

    // Types into `bridge`'s terminal while `agentRuns` says an agent process
    // runs there (the session's own look) and the bridge's shell does not
    // hold the terminal; delays run on `scheduler`, which must outlive this.
    AgentInput(TerminalBridge &bridge, std::function<bool()> agentRuns, ActionScheduler &scheduler,
               QObject *parent = nullptr);

    void setScheduler(ActionScheduler &scheduler) { scheduler_ = &scheduler; }

    // An agent process holds the terminal: typed text reaches it, not a shell.
    bool agentHoldsTerminal() const;
    // The agent's screen as read now, without the app's own notes and lines.
    AgentScreenReading reading() const;
    // The agent holds the terminal and its screen asks the user something.
    bool questionOpen() const;
    // The agent holds the terminal and shows its input box, with no
    // question over it.
    bool inputBoxShows() const;

    // Draws `note` (when not empty), types `line` and submits it: now, or,
    // while a question is open, once the user answered it and the input box
    // is back, after what waits already. False, and nothing drawn, when no
    // agent holds the terminal.
    bool deliver(const QString &note, const QString &line, Submit submit);
    // The same now or never: false, and nothing drawn or typed, when no
    // agent holds the terminal, a question is open or text already waits.
    bool deliverNow(const QString &note, const QString &line, Submit submit);
    // Types `text` as plain characters, without a Return, under the rule of
    // deliverNow.
    bool type(const QString &text);
    // One Return, under the same rule.
    bool pressReturn();
    // Keys into the agent's first-run question after a launch the app typed
    // itself (the caller reads which question it is): the selection moved
    // by `moves` options (down when positive), or the selected option
    // chosen with Return. False, and nothing typed, when no agent holds the
    // terminal.
    bool moveFirstRunSelection(int moves);
    bool confirmFirstRunOption();

    // Text waits for the user to answer a question.
    bool waiting() const { return waiting_; }
    // A line was typed and its Return has not gone yet.
    bool awaitingSubmit() const { return awaitingSubmit_; }
    // A wait of the kick-off's that sees a question open marks the text it
    // has for the agent as waiting, as the held queue does.
    void noteQuestionWait(bool questionOpen);

    // Moved on by cancel(); work scheduled for the agent keeps the value it
    // was scheduled in and types only while it is still current.
    qint64 epoch() const { return epoch_; }
    // Drops the queue and everything scheduled: nothing more is typed for
    // what was asked before. For a Stop, a close, the end of a goal.
    void cancel();

signals:
    void waitingChanged();

private:
    struct Held {
        QString note;
        QString line;
        Submit submit;
    };
    void write(const Held &message);
    void deliverHeld();
    void armHeldPoll();
    void armDelayedReturn(double seconds);
    void submitTypedLine();
    void setWaiting(bool waiting);

    TerminalBridge &bridge_;
    std::function<bool()> agentRuns_;
    ActionScheduler *scheduler_;
    qint64 epoch_ = 0;
    QList<Held> held_;
    bool heldPollArmed_ = false;
    bool waiting_ = false;
    bool awaitingSubmit_ = false;
};

} // namespace korvane
