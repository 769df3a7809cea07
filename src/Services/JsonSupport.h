#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <limits>
#include <optional>

namespace korvane::json {

// Dates in stored JSON are seconds since 2001-01-01 00:00:00 UTC, as a double.
double referenceSeconds(const QDateTime &date);
// An invalid QDateTime for a value that is not finite.
QDateTime dateFromReferenceSeconds(double seconds);

// UUIDs are written as 36 upper-case characters without braces.
QString uuidText(const QUuid &uuid);
// Exactly 8-4-4-4-12 hexadecimal digits of either case; nothing else (braces,
// surrounding spaces, missing hyphens) is accepted.
std::optional<QUuid> parseUuid(QStringView text);

// Whether the text is one well-formed JSON document, of any shape.
bool isWellFormed(QStringView text);

// Typed reads of a record's field: nullopt when the field is absent or of
// another type.
std::optional<QString> stringField(const QJsonObject &object, const QString &key);
std::optional<double> numberField(const QJsonObject &object, const QString &key);
// A number that is whole and fits 64 bits (42 and 42.0, not 4.5).
std::optional<qint64> integerField(const QJsonObject &object, const QString &key);
std::optional<bool> boolField(const QJsonObject &object, const QString &key);
std::optional<QUuid> uuidField(const QJsonObject &object, const QString &key);
std::optional<QDateTime> dateField(const QJsonObject &object, const QString &key);

// Optional fields are left out of a record when they hold nothing.
template <typename T>
void insertIfPresent(QJsonObject &object, const QString &key, const std::optional<T> &value) {
    if (value) {
        object.insert(key, QJsonValue(*value));
    }
}

// A stored list of records (each with toJson() and a static fromJson()) read
// back whole: nothing when the value is absent, is not an array, or holds an
// element that does not decode, so that a damaged list is never half kept.
// Only the first `limit` elements are read; the rest are left unread.
template <typename Record>
std::optional<QList<Record>> wholeRecordList(const std::optional<QJsonValue> &stored,
                                             qsizetype limit = std::numeric_limits<qsizetype>::max()) {
    if (!stored || !stored->isArray()) {
        return std::nullopt;
    }
    QList<Record> records;
    const QJsonArray array = stored->toArray();
    for (const QJsonValue &element : array) {
        if (records.size() >= limit) {
            break;
        }
        std::optional<Record> record = element.isObject() ? Record::fromJson(element.toObject()) : std::nullopt;
        if (!record) {
            return std::nullopt;
        }
        records.append(std::move(*record));
    }
    return records;
}

template <typename Record>
QJsonArray recordArray(const QList<Record> &records) {
    QJsonArray array;
    for (const Record &record : records) {
        array.append(record.toJson());
    }
    return array;
}

} // namespace korvane::json
