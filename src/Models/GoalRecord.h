#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace korvane {

// A finished goal as the goal history keeps it: how it ended, how long it
// took and what its acceptance checks said at the end.
struct GoalRecord {
    enum class Outcome { Completed, Stalled, Stopped };

    // A copy of one acceptance check when the goal ended.
    struct CriterionSnapshot {
        QString text;
        bool passed = false;

        bool operator==(const CriterionSnapshot &) const = default;
    };

    QUuid id;
    QString goal;
    Outcome outcome = Outcome::Stopped;
    qint64 iterations = 0;
    qint64 finalProgress = 0; // whole percent
    QString summary;
    QList<CriterionSnapshot> criteria;
    // When it finished, in seconds since 2001-01-01 UTC: the stored number
    // itself, so a record read and written back keeps its time exactly.
    double finishedAtSeconds = 0;

    bool operator==(const GoalRecord &) const = default;

    QDateTime finishedAt() const;
    void setFinishedAt(const QDateTime &when);

    // The stored name of an outcome.
    static QString outcomeName(Outcome outcome);

    // The stored record object: every key, the id in upper case and the
    // finishing time as seconds since 2001-01-01 UTC.
    QJsonObject toJson() const;

    // From the stored names "completed", "stalled" and "stopped".
    static std::optional<Outcome> outcomeFromName(const QString &name);

    // One stored record object. Every key is required with its type and the
    // record is unreadable as a whole otherwise; other keys are ignored.
    static std::optional<GoalRecord> fromJson(const QJsonObject &object);
};

} // namespace korvane
