#pragma once

#include "Models/AgentInput.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvane {

class ActionScheduler;
class TerminalBridge;

// The session's conversation with the agent in its terminal: every text the
// app has for the agent (a brief, a correction, a take-over, a hand-off, the
// next task) waits here, in order, until the tool's own input box is the last
// thing on screen and empty; it is typed there, its Return follows once the
// tool has drawn it in the box, and it counts as sent only when the tool
// shows it took it (the text seen in the box, then after its Return the box
// empty again, or work shown). A text the tool leaves in its box gets one
// more Return; one still there after that, or one the tool does not show
// within 15 s, stops the conversation, and the row says it was typed, not
// sent: nothing is ever typed on top of it; a text the tool shows late is
// still sent. A text that waits ten minutes is dropped with a note, never
// typed into a later screen. The app's notes that go with a text are said
// over the terminal (noteForUser), not drawn into the tool's screen. The
// kick-off's wait for the agent's box (awaitReady) is part of the same
// conversation: it answers the first-run questions of a launch the app
// typed itself, and only those. Everything runs on the main thread.
class AgentConversation : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Types into `bridge`'s terminal through its AgentInput while
    // `agentRuns` says an agent process runs there; its looks run on
    // `scheduler`, which must outlive this; `clock` tells the row since
    // when a text waits.
    AgentConversation(TerminalBridge &bridge, std::function<bool()> agentRuns, ActionScheduler &scheduler, Clock clock,
                      QObject *parent = nullptr);

    void setScheduler(ActionScheduler &scheduler) { scheduler_ = &scheduler; }
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // The checked keys into the agent, for what is no text of the queue
    // (the first-run answers of a launch the app typed).
    AgentInput &keys() { return input_; }
    const AgentInput &keys() const { return input_; }

    // Queues `line` for the agent, with `note` (when not empty) said to the
    // user as it is typed. False, and nothing queued, when no agent holds
    // the terminal.
    bool deliver(const QString &note, const QString &line);
    // The same now or never: false, and nothing said or typed, unless the
    // input box is empty now or the app's own text on its way holds it; in
    // that case it goes at its turn if the box is free then, or not at all.
    bool deliverNow(const QString &note, const QString &line);

    // A text is on its way: waiting, typed or not yet seen taken.
    bool busy() const { return !queue_.isEmpty(); }
    // Text waits for the user to answer a question.
    bool waiting() const { return waitingOnQuestion_; }
    // What the row says of a text that waits for the box, or of one typed
    // and not sent; nothing while none does (or while a question holds it).
    const std::optional<QString> &holdNote() const { return holdNote_; }
    // A wait of the kick-off's that sees a question open marks the text it
    // has for the agent as waiting, as the queue does.
    void noteQuestionWait(bool questionOpen);

    // --- the kick-off's wait for the agent's input box ---
    enum class Relaunch { notNow, launched, notTyped, stop };
    // What the wait needs of the session around the conversation.
    struct Session {
        // An agent process runs in the terminal (the session's last look).
        std::function<bool()> agentProcessRuns;
        // The terminal's visible rows.
        std::function<QString()> screen;
        // The folder the agent works in: its folder-trust question is
        // answered only where the run belongs.
        std::function<QString()> agentFolder;
        // A note of the kick-off's, drawn where the session draws its notes.
        std::function<void(const QString &)> say;
        // Said over the terminal.
        std::function<void(const QString &)> notice;
        // The tool's name ("Claude"), by its id or the launch command.
        std::function<QString(const QString &)> toolName;
        // Types the agent's launch again when the session's count allows.
        std::function<Relaunch()> relaunch;
        // The launched agent ended and the shell is back: its last words,
        // once per command cell (`reportedCell` holds the last reported).
        std::function<void(int &reportedCell)> agentEnded;
        // The agent's box stayed up: what an earlier launch said is over.
        std::function<void()> agentReady;
        // Types the kick-off's brief into the agent, now up.
        std::function<void(const QString &)> sendBrief;
    };
    void setSession(Session session) { session_ = std::move(session); }
    struct ReadyWait {
        // Typed (by `sendBrief`) once the box has stayed up, unless
        // `onReady` is set: then that is called instead, and `onGiveUp` when
        // the box never stays up; such a wait never relaunches the agent.
        QString brief;
        std::function<void()> onReady;
        std::function<void()> onGiveUp;
        // The app typed the agent's launch itself: its first-run questions
        // may be answered. Never a permission question.
        bool launchedHere = false;
    };
    // Looks at the screen now, or after the agent had a moment to start,
    // and then every 0.7 s, until the agent's input box has stayed up.
    void awaitReady(ReadyWait wait, bool lookNow);

    // Moved on by cancel(); work scheduled for the agent keeps the value it
    // was scheduled in and types only while it is still current.
    qint64 epoch() const { return epoch_; }
    // Drops the queue and everything scheduled: nothing more is typed for
    // what was asked before. For a Stop, a close, the end of a goal.
    void cancel();

signals:
    // `waiting()` or `holdNote()` changed.
    void waitingChanged();
    // A note of the app's for the user, said over the terminal.
    void noteForUser(const QString &note);

private:
    // Where the text at the head of the queue is.
    enum class Stage { waiting, typed, returned, returnedAgain, notSent };
    struct Text {
        QString note;
        QString line;
        QDateTime since;
        // Typed at its turn or never: a box not free then drops it.
        bool nowOrNever = false;
    };
    void step();
    void stepWaiting(const AgentScreenReading &reading);
    void stepTyped(const AgentScreenReading &reading);
    void stepReturned(const AgentScreenReading &reading);
    void finishHead();
    void dropAll();
    void armLook();
    void setWait(bool onQuestion, const std::optional<QString> &note);
    // Whether this look counts towards giving up on a text: the tool had a
    // look's time to draw since the last one that counted, or drew
    // something.
    bool toolHadTime();

    // The kick-off's wait, one look per call.
    struct ReadyPoll {
        ReadyWait wait;
        int attempt = 0;
        QString lastScreen;
        int stableCount = 0;
        int dialogReturns = 0;
        // The typing epoch the wait began in; a later one ends it.
        qint64 epoch = 0;
        // Moves of a first-run question's selection since its last answer.
        int selectionMoves = 0;
        // The user was told the question on screen is theirs.
        bool toldUser = false;
        // The shell's command cell whose end was already reported.
        int reportedExitCell = -1;
        // The screen the last key the wait sent into a question went to,
        // until the tool draws another.
        std::optional<QString> keyedScreen;
    };
    void pollReady(ReadyPoll poll);
    // Answers a first-run question of the agent the kick-off launched, or
    // moves its selection towards the option that accepts, and schedules
    // the next look; false, with nothing typed, when the screen does not
    // tell which option accepts.
    bool answerFirstRunQuestion(const FirstRunQuestion &question, const QString &screen, ReadyPoll &poll);
    void scheduleReadyPoll(double seconds, ReadyPoll poll);
    // Why the folder-trust question is left to the user, or nothing when
    // the folder is one the run may trust.
    std::optional<QString> trustLeftToUser(const FirstRunQuestion &question) const;

    AgentInput input_;
    ActionScheduler *scheduler_;
    Clock clock_;
    qint64 epoch_ = 0;
    QList<Text> queue_;
    Stage stage_ = Stage::waiting;
    // Looks at the screen since the head of the queue entered its stage.
    int looks_ = 0;
    // Looks in a row that saw the typed text drawn whole in the box.
    int drawnLooks_ = 0;
    QDateTime lastCountedLook_;
    quint64 lastRevision_ = 0;
    bool lookArmed_ = false;
    bool waitingOnQuestion_ = false;
    std::optional<QString> holdNote_;
    Session session_;
};

} // namespace korvane
