#pragma once

#include "Models/AgentInput.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

namespace korvane {

class ActionScheduler;
class TerminalBridge;

// The session's conversation with the agent in its terminal: every text the
// app has for the agent (a brief, a correction, a take-over, a hand-off, the
// next task) waits here, in order, until the tool's own input box is the last
// thing on screen and empty, and the agent's process group holds the
// terminal; it is typed there, its Return follows once the tool has drawn it
// in the box, and it counts as sent (taken) only when the tool shows it took
// it: the text has left a box drawn since its Return, or the tool shows its
// work. The next text waits until then. A text the tool leaves unchanged in
// its box while its screen stands still gets one more Return, on its own;
// one still there after that is typed, not sent, and nothing is ever typed
// on top of it. Every wait counts the scheduler's time, and every text held
// or dropped says so: the row (holdNote) while it waits, a note when it is
// dropped. The app's notes that go with a text are said over the terminal
// (noteForUser), not drawn into the tool's screen. The kick-off's wait for
// the agent's box (awaitReady) is part of the same conversation: it follows
// the tool the app launched, answers the first-run questions of that launch
// and only those, and its brief is taken before anything else is typed.
// Everything runs on the main thread.
class AgentConversation : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Types into `bridge`'s terminal through its AgentInput while
    // `agentRuns` says an agent process holds it; `shellAlive` says the
    // session's shell has not exited. Its looks run on `scheduler`, which
    // must outlive this, and its waits count that scheduler's time; `clock`
    // tells the row since when a text waits.
    AgentConversation(TerminalBridge &bridge, std::function<bool()> agentRuns, std::function<bool()> shellAlive,
                      ActionScheduler &scheduler, Clock clock, QObject *parent = nullptr);

    void setScheduler(ActionScheduler &scheduler) { scheduler_ = &scheduler; }
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // The checked keys into the agent, for what is no text of the queue
    // (the first-run answers of a launch the app typed).
    AgentInput &keys() { return input_; }
    const AgentInput &keys() const { return input_; }

    // Queues `line` for the agent, with `note` (when not empty) said to the
    // user as it is typed, and `onTaken` called once the tool shows it took
    // it. False, and nothing queued, when no agent holds the terminal.
    bool deliver(const QString &note, const QString &line, std::function<void()> onTaken = {});
    // A correction the model was asked for: queued as deliver() does, also
    // while a program the agent started holds the terminal (it goes once the
    // agent has it back). Stale once the tool asks a question or the user's
    // words stand in its box before it was typed: it is then dropped, and
    // the row and a note say why. False, and nothing queued, when neither
    // the agent nor a program of its holds the terminal.
    bool deliverCorrection(const QString &note, const QString &line);
    // The kick-off's brief: queued as deliver() does; until it is taken,
    // kickoffPending() holds.
    bool deliverBrief(const QString &note, const QString &line);

    // A text is on its way (waiting, typed or not yet seen taken), or the
    // app's own text stands unsent in the agent's box.
    bool busy() const;
    // The app's own text stands in the agent's box, typed, not sent: a
    // text the tool never took after its Returns, or one left there when
    // the queue let go of it.
    bool ownTextUnsent() const;
    // The kick-off's brief has not been taken yet: its wait still runs, or
    // the brief is on its way. Nothing else is judged or typed meanwhile.
    bool kickoffPending() const;
    // Text waits for the user to answer a question.
    bool waiting() const { return waitingOnQuestion_; }
    // What the row says of a text that waits (and why), of one typed and
    // not sent, of the kick-off's wait for its tool, or of the last text
    // dropped; nothing while none does (or while a question holds it).
    const std::optional<QString> &holdNote() const { return holdNote_; }
    // A wait of the kick-off's that sees a question open marks the text it
    // has for the agent as waiting, as the queue does.
    void noteQuestionWait(bool questionOpen);

    // --- the kick-off's wait for the agent's input box ---
    enum class Relaunch { notNow, launched, notTyped, stop };
    // The command mark of a wait whose launch the app did not type.
    static constexpr int kNoLaunch = std::numeric_limits<int>::min();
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
        // The program the launch command starts, as typed ("claude").
        std::function<QString()> launchedProgram;
        // A mark of the shell's commands before a launch, and whether the
        // program launched after that mark has ended: the shell holds the
        // terminal again and ran it to its end (the process tree and the
        // shell's own account, never the screen). For kNoLaunch: whether
        // the shell is back at its prompt, idle.
        std::function<int()> commandMark;
        std::function<bool(int mark)> launchEnded;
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
        // The shell's command mark taken before that launch; kNoLaunch when
        // the app typed none.
        int launchMark = kNoLaunch;
    };
    // Looks at the screen now, or after the agent had a moment to start,
    // and then every 0.7 s, until the agent's input box has stayed up, for
    // as long as the launched tool lives and ten minutes at most; a brief
    // whose wait ran out goes once the box shows (lookForLateBrief).
    void awaitReady(ReadyWait wait, bool lookNow);
    // A brief whose wait ran out goes now, when the agent holds the
    // terminal with its box empty. For the session's activity tick.
    void lookForLateBrief();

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
    // A text for the agent was dropped, or is held, and why: for the log of
    // the run.
    void textHeldOrDropped(const QString &why);

private:
    // Where the text at the head of the queue is.
    enum class Stage { waiting, typed, returned, returnedAgain, notSent };
    enum class Kind { text, correction, brief };
    struct Text {
        QString note;
        QString line;
        QDateTime since;
        double sinceSeconds = 0;
        Kind kind = Kind::text;
        std::function<void()> onTaken;
    };
    // The app's text left in the box when its queue let go of it.
    struct UnsentText {
        QString line;
        bool returnSent = false;
        double since = 0;
    };
    // Looks go on for an unsent text whose Return may still go.
    bool watchingUnsentText() const;
    // Now, on the scheduler's clock.
    double seconds() const;
    bool enqueue(Text text);
    void step();
    void stepWaiting(const AgentScreenReading &reading);
    void stepTyped(const AgentScreenReading &reading);
    void stepReturned(const AgentScreenReading &reading);
    // The app's own text still stands unsent in the box: its Return goes
    // once, nothing is typed on top, and the row says so. False when the box
    // does not hold it (any more).
    bool holdForUnsentText(const AgentScreenReading &reading);
    // Drops every correction not yet typed, saying why.
    void dropStaleCorrections(const QString &why);
    void finishHead();
    // Drops the queue; `why` (when not empty) is said and left on the row.
    void dropAll(const QString &why);
    void armLook();
    void setWait(bool onQuestion, const std::optional<QString> &note);
    void enterStage(Stage stage);
    // The screen changed since the last call: the time of the change.
    void noteScreen();

    // The kick-off's wait, one look per call.
    struct ReadyPoll {
        ReadyWait wait;
        double startedAt = 0;
        // Since when the box has shown on every look, if it does.
        std::optional<double> boxSince;
        QString lastScreen;
        int dialogReturns = 0;
        // The typing epoch the wait began in; a later one ends it.
        qint64 epoch = 0;
        // Moves of a first-run question's selection since its last answer.
        int selectionMoves = 0;
        // Keys pressed again because the tool had not read them.
        int keysAgain = 0;
        // The user was told the question on screen is theirs.
        bool toldUser = false;
        // The shell's command cell whose end was already reported.
        int reportedExitCell = -1;
        // The screen the last key the wait sent went to, when, and the
        // foreground group that held the terminal then, until the tool
        // draws another.
        std::optional<QString> keyedScreen;
        double keyedAt = 0;
        pid_t keyedGroup = 0;
        // That key chose an option (a Return), rather than moving the
        // selection.
        bool keyedConfirm = false;
        // Returns pressed again because the tool had not read them.
        int confirmsAgain = 0;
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
    // The row's words for a wait that lasted since `since`.
    QString startWaitNote(double since) const;
    void endReadyWait(const ReadyPoll &poll);

    AgentInput input_;
    ActionScheduler *scheduler_;
    Clock clock_;
    qint64 epoch_ = 0;
    QList<Text> queue_;
    Stage stage_ = Stage::waiting;
    // When the head of the queue entered its stage.
    double stageSince_ = 0;
    // Since when the typed text has shown whole in the box, if it does.
    std::optional<double> drawnSince_;
    // The screen and the box when the Return went.
    quint64 returnRevision_ = 0;
    QString returnBox_;
    // The last screen revision seen, and when it was first seen.
    quint64 seenRevision_ = 0;
    double stillSince_ = 0;
    // The same two moments on the machine's own clock: the scheduler's
    // clock may run ahead of a tool that has not had the time to redraw.
    QElapsedTimer wall_;
    qint64 stageSinceWallMs_ = 0;
    qint64 stillSinceWallMs_ = 0;
    // No text is typed before this time: the look after the one that saw
    // the last text taken.
    double nextTypeAt_ = 0;
    std::optional<UnsentText> unsentOwn_;
    bool lookArmed_ = false;
    bool waitingOnQuestion_ = false;
    std::optional<QString> holdNote_;
    // Kick-off waits still looking.
    int readyWaits_ = 0;
    // The brief of a wait that ran out, until the box shows.
    std::optional<QString> lateBrief_;
    Session session_;
};

} // namespace korvane
