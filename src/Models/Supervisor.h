#pragma once

#include "Models/SupervisedTerminal.h"
#include "Models/SupervisorSchedule.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace korvane {

// The manual supervisor: one goal for the terminals the user picked by
// hand, how passes over them are spaced, and what the passes found. It holds
// no pass logic: the hub's operations change it, and the hub forwards its
// change notice.
class Supervisor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString goal READ goal WRITE setGoal NOTIFY changed)
    Q_PROPERTY(bool isRunning READ isRunning WRITE setRunning NOTIFY changed)
    Q_PROPERTY(double overallProgress READ overallProgress WRITE setOverallProgress NOTIFY changed)
    Q_PROPERTY(QString summary READ summary WRITE setSummary NOTIFY changed)
    Q_PROPERTY(bool isComplete READ isComplete WRITE setComplete NOTIFY changed)
    Q_PROPERTY(QDateTime nextRunAt READ nextRunAt WRITE setNextRunAt NOTIFY changed)
    Q_PROPERTY(int passCount READ passCount WRITE setPassCount NOTIFY changed)
public:
    Supervisor(const QString &goal, const SupervisorSchedule &schedule, QObject *parent = nullptr);

    const QUuid &id() const { return id_; }
    QString goal() const { return goal_; }
    // The attached terminals, in the order they were attached.
    const QList<SupervisedTerminal> &terminals() const { return terminals_; }
    bool isRunning() const { return isRunning_; }
    // The mean progress of the attached terminals after the last pass.
    double overallProgress() const { return overallProgress_; }
    // The overall progress with its fraction dropped (42.9 is 42).
    qint64 overallPercent() const;
    QString summary() const { return summary_; }
    // A pass found every attached terminal complete.
    bool isComplete() const { return isComplete_; }
    const SupervisorSchedule &schedule() const { return schedule_; }
    // When the next timed pass is due; invalid when none is.
    QDateTime nextRunAt() const { return nextRunAt_; }
    // Passes since the last start.
    int passCount() const { return passCount_; }

    // The first entry of the terminal, if it is attached.
    std::optional<SupervisedTerminal> terminal(const QUuid &id) const;
    // Changes the first entry of the terminal; false when it is not
    // attached.
    bool updateTerminal(const QUuid &id, const std::function<void(SupervisedTerminal &)> &change);
    // Removes every entry of the terminal.
    void removeTerminal(const QUuid &id);

    // Each setter announces a change only when the value differs.
    void setGoal(const QString &value);
    void setTerminals(const QList<SupervisedTerminal> &value);
    void setRunning(bool value);
    void setOverallProgress(double value);
    void setSummary(const QString &value);
    void setComplete(bool value);
    void setSchedule(const SupervisorSchedule &value);
    void setNextRunAt(const QDateTime &value);
    void setPassCount(int value);

signals:
    void changed();

private:
    template <typename T>
    void assign(T &field, const T &value);

    const QUuid id_ = QUuid::createUuid();
    QString goal_;
    QList<SupervisedTerminal> terminals_;
    bool isRunning_ = false;
    double overallProgress_ = 0;
    QString summary_ = QStringLiteral("Not started");
    bool isComplete_ = false;
    SupervisorSchedule schedule_;
    QDateTime nextRunAt_;
    int passCount_ = 0;
};

} // namespace korvane
