/*
 * Turns a finished goal into a JSON object and back. Reading is all or nothing: each field is
 * first read into an optional, and the record is built only when all of them hold a value.
 * Outcomes are stored as text through one name table that both directions share. The finishing
 * time stays a plain number and becomes a date only on request or to check that it is readable.
 */
#include "Models/GoalRecord.h"

#include "Services/JsonSupport.h"

#include <QJsonArray>

namespace korvane {

namespace {

// These names are the stored form, so renaming one makes records saved under the old name
// unreadable.
constexpr std::pair<GoalRecord::Outcome, const char *> kOutcomeNames[] = {
    {GoalRecord::Outcome::Completed, "completed"},
    {GoalRecord::Outcome::Stalled, "stalled"},
    {GoalRecord::Outcome::Stopped, "stopped"},
};

// One bad element makes the whole list unreadable, which in turn rejects the record it belongs to.
// An empty array is fine and gives an empty list.
std::optional<QList<GoalRecord::CriterionSnapshot>> criteriaFromJson(const QJsonValue &value) {
    if (!value.isArray()) {
        return std::nullopt;
    }
    QList<GoalRecord::CriterionSnapshot> criteria;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject()) {
            return std::nullopt;
        }
        std::optional<QString> text = json::stringField(element.toObject(), QStringLiteral("text"));
        const std::optional<bool> passed = json::boolField(element.toObject(), QStringLiteral("passed"));
        if (!text || !passed) {
            return std::nullopt;
        }
        criteria.append({std::move(*text), *passed});
    }
    return criteria;
}

} // namespace

QString GoalRecord::outcomeName(Outcome outcome) {
    for (const auto &[value, stored] : kOutcomeNames) {
        if (value == outcome) {
            return QString::fromLatin1(stored);
        }
    }
    // An outcome without a row in the table gets the first row's name, "completed". A new outcome
    // therefore needs its own row, or it would be stored and read back as a completed goal.
    return QString::fromLatin1(kOutcomeNames[0].second);
}

QDateTime GoalRecord::finishedAt() const {
    return json::dateFromReferenceSeconds(finishedAtSeconds);
}

void GoalRecord::setFinishedAt(const QDateTime &when) {
    finishedAtSeconds = json::referenceSeconds(when);
}

QJsonObject GoalRecord::toJson() const {
    QJsonArray snapshots;
    for (const CriterionSnapshot &criterion : criteria) {
        snapshots.append(
            QJsonObject{{QStringLiteral("text"), criterion.text}, {QStringLiteral("passed"), criterion.passed}});
    }
    return QJsonObject{
        {QStringLiteral("id"), json::uuidText(id)},        {QStringLiteral("goal"), goal},
        {QStringLiteral("outcome"), outcomeName(outcome)}, {QStringLiteral("iterations"), iterations},
        {QStringLiteral("finalProgress"), finalProgress},  {QStringLiteral("summary"), summary},
        {QStringLiteral("criteria"), snapshots},           {QStringLiteral("finishedAt"), finishedAtSeconds},
    };
}

std::optional<GoalRecord::Outcome> GoalRecord::outcomeFromName(const QString &name) {
    for (const auto &[value, stored] : kOutcomeNames) {
        if (name == QLatin1String(stored)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<GoalRecord> GoalRecord::fromJson(const QJsonObject &object) {
    std::optional<QUuid> id = json::uuidField(object, QStringLiteral("id"));
    std::optional<QString> goal = json::stringField(object, QStringLiteral("goal"));
    const std::optional<QString> outcomeText = json::stringField(object, QStringLiteral("outcome"));
    // An unknown name gives no outcome, just as a missing key does, and so rejects the record.
    const std::optional<Outcome> outcome = outcomeText ? outcomeFromName(*outcomeText) : std::nullopt;
    const std::optional<qint64> iterations = json::integerField(object, QStringLiteral("iterations"));
    const std::optional<qint64> finalProgress = json::integerField(object, QStringLiteral("finalProgress"));
    std::optional<QString> summary = json::stringField(object, QStringLiteral("summary"));
    // A missing key yields an undefined value, which is not an array, so the criteria are required
    // like the other fields.
    std::optional<QList<CriterionSnapshot>> criteria = criteriaFromJson(object.value(QStringLiteral("criteria")));
    // A number a date cannot be made of is as unreadable as a missing one.
    const std::optional<double> finishedAt = json::numberField(object, QStringLiteral("finishedAt"));
    const bool finishedAtReadable = finishedAt && json::dateFromReferenceSeconds(*finishedAt).isValid();
    // The tests ask whether each optional holds a value, not what the value is, so an iteration
    // count of 0 is not mistaken for a missing one.
    if (!id || !goal || !outcome || !iterations || !finalProgress || !summary || !criteria || !finishedAtReadable) {
        return std::nullopt;
    }
    GoalRecord record;
    record.id = *id;
    record.goal = std::move(*goal);
    record.outcome = *outcome;
    record.iterations = *iterations;
    record.finalProgress = *finalProgress;
    record.summary = std::move(*summary);
    record.criteria = std::move(*criteria);
    // The number is taken as read, not recomputed from the date made above, so the check cannot
    // alter it.
    record.finishedAtSeconds = *finishedAt;
    return record;
}

} // namespace korvane
