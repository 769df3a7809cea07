/*
 * Holds the supervisor's state and emits changed when a stored value really differs. Plain fields
 * go through assign; the terminal list has its own comparison, because the entries' equality skips
 * some fields. updateTerminal and removeTerminal edit a copy and hand it to setTerminals, so they
 * follow the same rule.
 */
#include "Models/Supervisor.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace korvane {

namespace {

// Every field, also those the entries' equality leaves out: the screen
// memory must be stored even when the judged state stays the same.
auto everyField(const SupervisedTerminal &entry) {
    // The tuple holds references, so comparing copies no strings, but it must not outlive the
    // entry. A field added to SupervisedTerminal belongs here too, or a change in it alone would
    // be dropped.
    return std::tie(entry.id, entry.title, entry.progress, entry.summary, entry.complete, entry.lastReasoning,
                    entry.lastSeenText, entry.idleCycles);
}

bool sameInEveryField(const QList<SupervisedTerminal> &a, const QList<SupervisedTerminal> &b) {
    // Given both ends, std::equal also compares the lengths, so an added or removed entry counts
    // as a difference, and so does a new order.
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const SupervisedTerminal &x, const SupervisedTerminal &y) { return everyField(x) == everyField(y); });
}

} // namespace

Supervisor::Supervisor(const QString &goal, const SupervisorSchedule &schedule, QObject *parent)
    : QObject(parent), goal_(goal), schedule_(schedule) {}

template <typename T>
void Supervisor::assign(T &field, const T &value) {
    if (field != value) {
        // Stored before the signal, so a directly connected slot already reads the new value.
        field = value;
        emit changed();
    }
}

qint64 Supervisor::overallPercent() const {
    // 99.9 gives 99, so 100 appears only once the progress has reached it.
    return static_cast<qint64>(std::trunc(overallProgress_));
}

std::optional<SupervisedTerminal> Supervisor::terminal(const QUuid &id) const {
    for (const SupervisedTerminal &entry : terminals_) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

bool Supervisor::updateTerminal(const QUuid &id, const std::function<void(SupervisedTerminal &)> &change) {
    QList<SupervisedTerminal> entries = terminals_;
    for (SupervisedTerminal &entry : entries) {
        if (entry.id == id) {
            change(entry);
            setTerminals(entries);
            // True means the entry was found, even if the change left it as it was and nothing was
            // announced.
            return true;
        }
    }
    return false;
}

void Supervisor::removeTerminal(const QUuid &id) {
    QList<SupervisedTerminal> entries = terminals_;
    // An id that is not attached removes nothing, and the equal list then raises no signal.
    entries.removeIf([&id](const SupervisedTerminal &entry) { return entry.id == id; });
    setTerminals(entries);
}

void Supervisor::setGoal(const QString &value) {
    assign(goal_, value);
}

void Supervisor::setTerminals(const QList<SupervisedTerminal> &value) {
    if (!sameInEveryField(terminals_, value)) {
        terminals_ = value;
        emit changed();
    }
}

void Supervisor::setRunning(bool value) {
    assign(isRunning_, value);
}

void Supervisor::setOverallProgress(double value) {
    assign(overallProgress_, value);
}

void Supervisor::setSummary(const QString &value) {
    assign(summary_, value);
}

void Supervisor::setComplete(bool value) {
    assign(isComplete_, value);
}

void Supervisor::setSchedule(const SupervisorSchedule &value) {
    assign(schedule_, value);
}

void Supervisor::setNextRunAt(const QDateTime &value) {
    // An invalid time and another invalid one are the same "none".
    if (nextRunAt_.isValid() || value.isValid()) {
        // One valid side is enough to get here, so clearing a due time is still announced.
        assign(nextRunAt_, value);
    }
}

void Supervisor::setPassCount(int value) {
    assign(passCount_, value);
}

} // namespace korvane
