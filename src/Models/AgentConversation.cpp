#include "Models/AgentConversation.h"

#include "Models/TerminalBridge.h"
#include "Services/ActionScheduler.h"
#include "Services/Text.h"

#include <QPointer>

#include <algorithm>

namespace korvane {

namespace {

// How often the conversation looks at the screen while a text is on its way.
constexpr double kLookSeconds = 0.3;
// How long a text must stand drawn in the box before its Return goes: a
// tool that reads a Return within half a second of the text as part of a
// paste keeps it as a line break.
constexpr double kDrawnBeforeReturnSeconds = 0.6;
// How long a typed text may take to show in the box before the row says it
// was typed, not sent.
constexpr double kSecondsToDraw = 15;
// How long the tool's screen must stand still, the text unchanged in its box,
// before its Return counts as unread: a tool slow to clear its box, or one
// that keeps a taken text drawn for a while, redraws or clears it sooner.
constexpr double kStillBeforeRetrySeconds = 5;
// How long a text waits, or stays typed and not sent, before it is dropped.
constexpr double kDropSeconds = 600;
// The characters of a text's end that must stand in the box for it to count
// as drawn there.
constexpr int kDrawnTailCharacters = 40;
// Characters of a text that name it on the row.
constexpr int kNamedCharacters = 40;

QString squashedBox(const QString &text) {
    return text.simplified().remove(u' ').toLower();
}

// The box holds `line` drawn whole: its end stands at the box's end (a tool
// wraps and scrolls its box, so only the end is sure to show), or the tool
// folded it into a paste marker.
bool drawnInBox(const QString &boxText, const QString &line) {
    const QString box = squashedBox(boxText);
    if (box.contains(u"[pastedtext")) {
        return true;
    }
    const QString tail = squashedBox(line).right(kDrawnTailCharacters);
    return !tail.isEmpty() && box.endsWith(tail);
}

// The box still holds `line`, whatever the tool added after it (a line
// break it took from a Return, the user's keys).
bool stillInBox(const QString &boxText, const QString &line) {
    const QString box = squashedBox(boxText);
    if (box.contains(u"[pastedtext")) {
        return true;
    }
    const QString tail = squashedBox(line).right(kDrawnTailCharacters);
    return !tail.isEmpty() && box.contains(tail);
}

QString named(const QString &line) {
    return u'\u201C' + text::cappedWithEllipsis(line, kNamedCharacters) + u'\u201D';
}

QString typedNotSent(const QString &line) {
    return QStringLiteral("typed, not sent: ") + named(line);
}

} // namespace

AgentConversation::AgentConversation(TerminalBridge &bridge, std::function<bool()> agentRuns,
                                     std::function<bool()> shellAlive, ActionScheduler &scheduler, Clock clock,
                                     QObject *parent)
    : QObject(parent), input_(bridge, std::move(agentRuns), std::move(shellAlive)), scheduler_(&scheduler),
      clock_(std::move(clock)) {
    wall_.start();
}

double AgentConversation::seconds() const {
    return scheduler_->secondsNow();
}

bool AgentConversation::deliver(const QString &note, const QString &line, std::function<void()> onTaken) {
    if (!input_.agentHoldsTerminal()) {
        return false;
    }
    return enqueue({note, text::typableLine(line), clock_(), seconds(), Kind::text, std::move(onTaken)});
}

bool AgentConversation::deliverBrief(const QString &note, const QString &line) {
    if (!input_.agentHoldsTerminal()) {
        return false;
    }
    return enqueue({note, text::typableLine(line), clock_(), seconds(), Kind::brief, {}});
}

bool AgentConversation::deliverCorrection(const QString &note, const QString &line) {
    // The model was paid to write it: a program of the agent's in front
    // holds it until the agent has the terminal back.
    if (!input_.agentHoldsTerminal() && !input_.otherProgramInFront()) {
        return false;
    }
    return enqueue({note, text::typableLine(line), clock_(), seconds(), Kind::correction, {}});
}

bool AgentConversation::enqueue(Text text) {
    const bool brief = text.kind == Kind::brief;
    // The kick-off's brief goes before anything the app had for the agent
    // meanwhile, only never before a text already typed.
    const qsizetype at = brief && !queue_.isEmpty() ? (stage_ == Stage::waiting ? 0 : 1) : queue_.size();
    queue_.insert(at, std::move(text));
    if (at == 0) {
        enterStage(Stage::waiting);
    }
    const QString line = queue_.at(at).line;
    const Kind kind = queue_.at(at).kind;
    step();
    // A correction that met a question or the user's words at once was
    // dropped (with its reason said): it was not queued.
    return std::any_of(queue_.begin(), queue_.end(),
                       [&](const Text &queued) { return queued.line == line && queued.kind == kind; });
}

bool AgentConversation::busy() const {
    return !queue_.isEmpty() || ownTextUnsent();
}

bool AgentConversation::ownTextUnsent() const {
    if (!queue_.isEmpty() && stage_ == Stage::notSent) {
        return true;
    }
    if (!unsentOwn_ || !input_.agentHoldsTerminal()) {
        return false;
    }
    const AgentScreenReading reading = input_.reading();
    return reading.inputBoxShows() && stillInBox(reading.boxText, unsentOwn_->line);
}

bool AgentConversation::watchingUnsentText() const {
    return unsentOwn_ && !unsentOwn_->returnSent && seconds() - unsentOwn_->since < kDropSeconds;
}

bool AgentConversation::kickoffPending() const {
    return readyWaits_ > 0 || lateBrief_ ||
           std::any_of(queue_.begin(), queue_.end(), [](const Text &text) { return text.kind == Kind::brief; });
}

void AgentConversation::enterStage(Stage stage) {
    stage_ = stage;
    stageSince_ = seconds();
    stageSinceWallMs_ = wall_.elapsed();
    drawnSince_.reset();
}

void AgentConversation::noteScreen() {
    const quint64 revision = input_.screenRevision();
    if (revision != seenRevision_) {
        seenRevision_ = revision;
        stillSince_ = seconds();
        stillSinceWallMs_ = wall_.elapsed();
    }
}

void AgentConversation::step() {
    if (queue_.isEmpty() && !watchingUnsentText()) {
        return;
    }
    if (!input_.agentHoldsTerminal()) {
        if (input_.otherProgramInFront()) {
            // A program the agent started holds the terminal: what is typed
            // would reach it. The text waits until the agent has it back.
            if (!queue_.isEmpty()) {
                const Text &head = queue_.constFirst();
                if (stage_ == Stage::waiting && seconds() - head.sinceSeconds > kDropSeconds) {
                    dropAll(named(head.line) +
                            QStringLiteral(" was not typed: another program held the terminal for ten minutes"));
                    return;
                }
                if (stage_ == Stage::waiting) {
                    setWait(false, named(head.line) + QStringLiteral(" waits: another program holds the terminal") +
                                       QStringLiteral(" (since ") + head.since.toString(QStringLiteral("HH:mm")) +
                                       u')');
                }
            }
            armLook();
            return;
        }
        // What was meant for the agent never reaches the shell it left
        // behind.
        unsentOwn_.reset();
        if (!queue_.isEmpty()) {
            dropAll(named(queue_.constFirst().line) + QStringLiteral(" was not typed: the agent has ended"));
        }
        return;
    }
    noteScreen();
    const AgentScreenReading reading = input_.reading();
    if (queue_.isEmpty()) {
        holdForUnsentText(reading);
        if (watchingUnsentText()) {
            armLook();
        } else if (!unsentOwn_) {
            setWait(false, holdNote_ && holdNote_->startsWith(u"typed, not sent") ? std::nullopt : holdNote_);
        }
        return;
    }
    switch (stage_) {
    case Stage::waiting:
        stepWaiting(reading);
        break;
    case Stage::typed:
        stepTyped(reading);
        break;
    case Stage::returned:
    case Stage::returnedAgain:
    case Stage::notSent:
        stepReturned(reading);
        break;
    }
    if (!queue_.isEmpty() || watchingUnsentText()) {
        armLook();
    }
}

bool AgentConversation::holdForUnsentText(const AgentScreenReading &reading) {
    if (!unsentOwn_ || !reading.inputBoxShows()) {
        return false;
    }
    if (!stillInBox(reading.boxText, unsentOwn_->line)) {
        // Sent or cleared: the box is the tool's again, from the next look.
        unsentOwn_.reset();
        nextTypeAt_ = seconds() + kLookSeconds;
        return false;
    }
    if (!unsentOwn_->returnSent && drawnInBox(reading.boxText, unsentOwn_->line) && input_.pressReturn()) {
        unsentOwn_->returnSent = true;
    }
    setWait(false, typedNotSent(unsentOwn_->line));
    return true;
}

void AgentConversation::dropStaleCorrections(const QString &why) {
    for (qsizetype i = queue_.size() - 1; i >= 0; --i) {
        const bool typed = i == 0 && stage_ != Stage::waiting;
        if (queue_.at(i).kind != Kind::correction || typed) {
            continue;
        }
        const QString said = named(queue_.at(i).line) + QStringLiteral(" was not typed: ") + why;
        queue_.removeAt(i);
        if (i == 0) {
            enterStage(Stage::waiting);
        }
        emit noteForUser(said);
        emit textHeldOrDropped(said);
        setWait(false, said);
    }
}

void AgentConversation::stepWaiting(const AgentScreenReading &reading) {
    if (holdForUnsentText(reading)) {
        return;
    }
    const Text &head = queue_.constFirst();
    const QString since = QStringLiteral(" (since ") + head.since.toString(QStringLiteral("HH:mm")) + u')';
    // The kick-off's brief goes first: nothing else is typed while its wait
    // runs.
    if (readyWaits_ > 0 && head.kind != Kind::brief) {
        setWait(false, named(head.line) + QStringLiteral(" waits for the kick-off's brief") + since);
        return;
    }
    if (reading.boxEmpty() && seconds() >= nextTypeAt_) {
        if (input_.type(head.line)) {
            if (!head.note.isEmpty()) {
                emit noteForUser(head.note.simplified());
            }
            enterStage(Stage::typed);
            setWait(false, std::nullopt);
            return;
        }
    }
    // A correction was written for the screen the model saw: once the tool
    // asks something or the user's words stand in its box, it is stale.
    if (reading.questionOpen()) {
        dropStaleCorrections(QStringLiteral("the agent asked a question meanwhile"));
    } else if (reading.inputBoxShows() && !reading.boxEmpty()) {
        dropStaleCorrections(QStringLiteral("your words stood in the agent's input box"));
    }
    if (queue_.isEmpty() || stage_ != Stage::waiting) {
        return;
    }
    const Text &waiting = queue_.constFirst();
    if (seconds() - waiting.sinceSeconds > kDropSeconds) {
        const QString said =
            named(waiting.line) + QStringLiteral(" was not typed: the agent's input box was not free for ten minutes");
        queue_.removeFirst();
        enterStage(Stage::waiting);
        emit noteForUser(said);
        emit textHeldOrDropped(said);
        setWait(false, said);
        return;
    }
    const QString waitingSince = QStringLiteral(" (since ") + waiting.since.toString(QStringLiteral("HH:mm")) + u')';
    if (reading.questionOpen()) {
        setWait(true, std::nullopt);
    } else if (reading.inputBoxShows() && !reading.boxEmpty()) {
        setWait(false, named(waiting.line) + QStringLiteral(" waits: the input box holds your words") + waitingSince);
    } else {
        setWait(false, named(waiting.line) + QStringLiteral(" waits for the agent's input box") + waitingSince);
    }
}

void AgentConversation::stepTyped(const AgentScreenReading &reading) {
    const QString &line = queue_.constFirst().line;
    const double now = seconds();
    if (reading.inputBoxShows() && drawnInBox(reading.boxText, line)) {
        // A tool slow to draw it may still show it whole: it is sent then.
        if (!drawnSince_) {
            drawnSince_ = now;
        }
        if (now - *drawnSince_ >= kDrawnBeforeReturnSeconds - 1e-9 && input_.pressReturn()) {
            returnRevision_ = input_.screenRevision();
            returnBox_ = reading.boxText;
            enterStage(Stage::returned);
            setWait(false, std::nullopt);
        }
        return;
    }
    drawnSince_.reset();
    // A question that came up over the typed text holds its Return: the
    // Return would answer it.
    if (reading.questionOpen()) {
        dropStaleCorrections(QStringLiteral("the agent asked a question meanwhile"));
        setWait(true, std::nullopt);
        return;
    }
    // A text the tool never showed was not taken, whatever the box shows
    // meanwhile: an empty box only says the tool has not drawn it (yet).
    // It stays typed, not sent, and nothing goes on top of it.
    if (now - stageSince_ > kDropSeconds) {
        dropAll(named(line) + QStringLiteral(" was typed, but the agent never showed it in its input box: not sent"));
        return;
    }
    if (now - stageSince_ > kSecondsToDraw) {
        setWait(false, typedNotSent(line));
    }
}

void AgentConversation::stepReturned(const AgentScreenReading &reading) {
    const QString &line = queue_.constFirst().line;
    const double now = seconds();
    const bool drewSince = input_.screenRevision() != returnRevision_;
    const bool inBox = reading.inputBoxShows() && stillInBox(reading.boxText, line);
    // Taken: the text has left a box the tool drew since its Return, or the
    // tool shows its work or a question of its own. A look that finds no
    // box (the tool between two screens) proves nothing.
    const bool taken = (reading.inputBoxShows() && !inBox && drewSince) || (!inBox && input_.showsWork()) ||
                       (reading.questionOpen() && drewSince);
    if (taken) {
        // The next text goes on a later look, into a box seen empty then:
        // never in one write with this one's Return. A question the tool
        // took it with makes the corrections behind it stale now.
        finishHead();
        if (reading.questionOpen()) {
            dropStaleCorrections(QStringLiteral("the agent asked a question meanwhile"));
        }
        return;
    }
    if (!inBox) {
        if (now - stageSince_ > kDropSeconds) {
            dropAll(named(line) + QStringLiteral(" was typed, but the agent never showed it taken"));
        }
        return;
    }
    // Unchanged in the box while the tool has drawn nothing for a while:
    // the Return was not read. One more, on its own; then it is typed, not
    // sent, and nothing goes on top of it.
    const bool unchanged = reading.boxText == returnBox_;
    // Still on the scheduler's clock and on the machine's: a tool busy with
    // the first Return on a loaded machine has not redrawn yet, and a second
    // Return would reach it as an empty prompt of its own.
    const qint64 stillMs = qint64(kStillBeforeRetrySeconds * 1000);
    const qint64 wallNow = wall_.elapsed();
    const bool still = now - stillSince_ >= kStillBeforeRetrySeconds && now - stageSince_ >= kStillBeforeRetrySeconds &&
                       wallNow - stillSinceWallMs_ >= stillMs && wallNow - stageSinceWallMs_ >= stillMs;
    if (stage_ == Stage::returned && unchanged && still && drawnInBox(reading.boxText, line)) {
        if (input_.pressReturn()) {
            returnRevision_ = input_.screenRevision();
            enterStage(Stage::returnedAgain);
        }
        return;
    }
    if (stage_ == Stage::returnedAgain && still) {
        enterStage(Stage::notSent);
        setWait(false, typedNotSent(line));
        emit textHeldOrDropped(typedNotSent(line));
        return;
    }
    if (now - stageSince_ > kSecondsToDraw) {
        setWait(false, typedNotSent(line));
    }
    // Nothing more is typed there; only the user's Return or a cleared box
    // lets the conversation go on, and the drop bound ends the wait.
    if (stage_ == Stage::notSent && now - stageSince_ > kDropSeconds) {
        dropAll(named(line) + QStringLiteral(" stayed in the agent's input box, typed, not sent"));
    }
}

void AgentConversation::finishHead() {
    std::function<void()> onTaken = std::move(queue_.first().onTaken);
    queue_.removeFirst();
    enterStage(Stage::waiting);
    setWait(false, std::nullopt);
    if (onTaken) {
        onTaken();
    }
}

void AgentConversation::dropAll(const QString &why) {
    if (!queue_.isEmpty() && stage_ != Stage::waiting && input_.agentHoldsTerminal()) {
        // It may still stand in the box: no text goes on top of it, and its
        // Return goes at most once more (never after a Stop).
        const bool returnSent = why.isEmpty() || stage_ != Stage::typed;
        unsentOwn_ = UnsentText{queue_.constFirst().line, returnSent, returnSent ? 0 : seconds()};
    }
    queue_.clear();
    // No look at the clock: a Stop or a close may come while the scheduler
    // the session was given is going away.
    stage_ = Stage::waiting;
    drawnSince_.reset();
    if (why.isEmpty()) {
        setWait(false, std::nullopt);
    } else {
        emit noteForUser(why);
        emit textHeldOrDropped(why);
        setWait(false, why);
    }
    if (watchingUnsentText()) {
        armLook();
    }
}

void AgentConversation::armLook() {
    if (lookArmed_) {
        return;
    }
    lookArmed_ = true;
    QPointer<AgentConversation> self(this);
    scheduler_->runAfter(kLookSeconds, [self] {
        if (self) {
            self->lookArmed_ = false;
            self->step();
        }
    });
}

void AgentConversation::noteQuestionWait(bool questionOpen) {
    setWait(questionOpen || (waitingOnQuestion_ && !queue_.isEmpty()), holdNote_);
}

void AgentConversation::cancel() {
    ++epoch_;
    readyWaits_ = 0;
    lateBrief_.reset();
    dropAll({});
}

void AgentConversation::setWait(bool onQuestion, const std::optional<QString> &note) {
    if (waitingOnQuestion_ == onQuestion && holdNote_ == note) {
        return;
    }
    waitingOnQuestion_ = onQuestion;
    holdNote_ = note;
    emit waitingChanged();
}

} // namespace korvane
