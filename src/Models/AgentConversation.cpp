#include "Models/AgentConversation.h"

#include "Models/TerminalBridge.h"
#include "Services/ActionScheduler.h"
#include "Services/Text.h"

#include <QPointer>

namespace korvane {

namespace {

// How often the conversation looks at the screen while a text is on its way.
constexpr double kLookSeconds = 0.3;
// Looks that see a text drawn in the box before its Return goes (0.6 s
// after the first): a tool that reads a Return within half a second of the
// text as part of a paste keeps it as a line break.
constexpr int kDrawnLooksBeforeReturn = 3;
// Looks a typed text has to appear in the box before it counts as typed,
// not sent (15 s).
constexpr int kLooksToDraw = 50;
// Looks after a Return before the text still in the box gets one more
// (1.5 s), and after that one before it counts as not sent (3 s).
constexpr int kLooksBeforeSecondReturn = 5;
constexpr int kLooksAfterSecondReturn = 10;
// Looks a text waits before it is dropped (ten minutes).
constexpr int kLooksBeforeDrop = 2000;
// The characters of a text's end that must stand at the end of the box for
// it to count as drawn whole.
constexpr int kDrawnTailCharacters = 40;
// The time since the last look that counted after which a look counts
// whatever the screen did: most of a look's interval.
constexpr qint64 kLookCountsAfterMs = 250;
// Characters of a text that name it on the row.
constexpr int kNamedCharacters = 40;

// The box holds `line` drawn whole: its end stands at the box's end (a tool
// wraps and scrolls its box, so only the end is sure to show), or the tool
// folded it into a paste marker.
bool drawnInBox(const QString &boxText, const QString &line) {
    const QString box = boxText.simplified().remove(u' ').toLower();
    if (box.contains(u"[pastedtext")) {
        return true;
    }
    const QString tail = line.simplified().remove(u' ').toLower().right(kDrawnTailCharacters);
    return !tail.isEmpty() && box.endsWith(tail);
}

QString named(const QString &line) {
    return u'\u201C' + text::cappedWithEllipsis(line, kNamedCharacters) + u'\u201D';
}

} // namespace

AgentConversation::AgentConversation(TerminalBridge &bridge, std::function<bool()> agentRuns,
                                     ActionScheduler &scheduler, Clock clock, QObject *parent)
    : QObject(parent), input_(bridge, std::move(agentRuns)), scheduler_(&scheduler), clock_(std::move(clock)) {}

bool AgentConversation::deliver(const QString &note, const QString &line) {
    if (!input_.agentHoldsTerminal()) {
        return false;
    }
    queue_.append({note, text::typableLine(line), clock_()});
    if (queue_.size() == 1) {
        stage_ = Stage::waiting;
        looks_ = 0;
        step();
    }
    return true;
}

bool AgentConversation::deliverNow(const QString &note, const QString &line) {
    if (!input_.agentHoldsTerminal()) {
        return false;
    }
    // Behind the app's own text on its way it takes its turn; behind a
    // question, the user's words or a busy screen it would be stale. The
    // text on its way may have been taken since the last look.
    if (!queue_.isEmpty()) {
        step();
    }
    const bool free = queue_.isEmpty() ? input_.reading().boxEmpty() : !waitingOnQuestion_ && !holdNote_;
    if (!free || !deliver(note, line)) {
        return false;
    }
    if (!queue_.isEmpty() && queue_.constLast().line == text::typableLine(line)) {
        queue_.last().nowOrNever = true;
    }
    return true;
}

void AgentConversation::step() {
    if (queue_.isEmpty()) {
        setWait(false, std::nullopt);
        return;
    }
    // What was meant for the agent never reaches the shell it left behind.
    if (!input_.agentHoldsTerminal()) {
        dropAll();
        return;
    }
    const AgentScreenReading reading = input_.reading();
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
    if (!queue_.isEmpty()) {
        armLook();
    }
}

void AgentConversation::stepWaiting(const AgentScreenReading &reading) {
    const Text &head = queue_.constFirst();
    if (reading.boxEmpty()) {
        if (input_.type(head.line)) {
            if (!head.note.isEmpty()) {
                emit noteForUser(head.note.simplified());
            }
            stage_ = Stage::typed;
            looks_ = 0;
            drawnLooks_ = 0;
            setWait(false, std::nullopt);
            return;
        }
    }
    // A correction whose moment passed is stale once the box is not free.
    if (head.nowOrNever) {
        queue_.removeFirst();
        looks_ = 0;
        setWait(false, std::nullopt);
        return;
    }
    if (++looks_ > kLooksBeforeDrop) {
        emit noteForUser(named(head.line) + QStringLiteral(" was not typed: the agent's input box was not free for "
                                                           "ten minutes"));
        queue_.removeFirst();
        looks_ = 0;
        setWait(false, std::nullopt);
        return;
    }
    const QString since = QStringLiteral(" (since ") + head.since.toString(QStringLiteral("HH:mm")) + u')';
    if (reading.questionOpen()) {
        setWait(true, std::nullopt);
    } else if (reading.inputBoxShows()) {
        setWait(false, named(head.line) + QStringLiteral(" waits: the input box holds your words") + since);
    } else {
        setWait(false, named(head.line) + QStringLiteral(" waits for the agent's input box") + since);
    }
}

bool AgentConversation::toolHadTime() {
    const QDateTime now = clock_();
    const quint64 revision = input_.screenRevision();
    const bool had =
        revision != lastRevision_ || !lastCountedLook_.isValid() || lastCountedLook_.msecsTo(now) >= kLookCountsAfterMs;
    lastRevision_ = revision;
    if (had) {
        lastCountedLook_ = now;
    }
    return had;
}

void AgentConversation::stepTyped(const AgentScreenReading &reading) {
    const QString &line = queue_.constFirst().line;
    if (toolHadTime()) {
        ++looks_;
    }
    if (reading.inputBoxShows() && drawnInBox(reading.boxText, line)) {
        // A tool slow to draw it may still show it whole: it is sent then.
        if (++drawnLooks_ >= kDrawnLooksBeforeReturn && input_.pressReturn()) {
            stage_ = Stage::returned;
            looks_ = 0;
            setWait(false, std::nullopt);
        }
        return;
    }
    drawnLooks_ = 0;
    // A question that came up over the typed text holds its Return: the
    // Return would answer it.
    if (reading.questionOpen()) {
        setWait(true, std::nullopt);
        return;
    }
    // A text the tool never showed was not taken, whatever the box shows
    // meanwhile: an empty box only says the tool has not drawn it (yet).
    // It stays typed, not sent, and nothing goes on top of it.
    if (looks_ > kLooksBeforeDrop) {
        emit noteForUser(named(line) + QStringLiteral(" was typed, but the agent never showed it in its input box: "
                                                      "not sent"));
        dropAll();
        return;
    }
    if (looks_ > kLooksToDraw) {
        setWait(false, named(line) + QStringLiteral(" typed, not sent"));
    }
}

void AgentConversation::stepReturned(const AgentScreenReading &reading) {
    const QString &line = queue_.constFirst().line;
    if (toolHadTime()) {
        ++looks_;
    }
    const bool stillInBox = reading.inputBoxShows() && !reading.boxText.isEmpty();
    if (!stillInBox) {
        // The text seen in the box and sent is gone from it again, or the
        // tool went on to its work or to a question of its own: taken. The
        // next text goes on at once into a box seen empty.
        finishHead();
        if (!queue_.isEmpty()) {
            stepWaiting(reading);
        }
        return;
    }
    if (stage_ == Stage::returned && looks_ >= kLooksBeforeSecondReturn && drawnInBox(reading.boxText, line)) {
        if (input_.pressReturn()) {
            stage_ = Stage::returnedAgain;
            looks_ = 0;
        }
        return;
    }
    if (stage_ == Stage::returnedAgain && looks_ >= kLooksAfterSecondReturn) {
        stage_ = Stage::notSent;
        looks_ = 0;
        setWait(false, named(line) + QStringLiteral(" typed, not sent"));
        return;
    }
    // Nothing more is typed there; only the user's Return or a cleared box
    // lets the conversation go on, and the drop bound ends the wait.
    if (stage_ == Stage::notSent && looks_ > kLooksBeforeDrop) {
        emit noteForUser(named(line) + QStringLiteral(" stayed in the agent's input box, typed, not sent"));
        dropAll();
    }
}

void AgentConversation::finishHead() {
    queue_.removeFirst();
    stage_ = Stage::waiting;
    looks_ = 0;
    setWait(false, std::nullopt);
}

void AgentConversation::dropAll() {
    queue_.clear();
    stage_ = Stage::waiting;
    looks_ = 0;
    setWait(false, std::nullopt);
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
    dropAll();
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
