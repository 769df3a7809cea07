/*
 * Reads typed fields from a JSON object and remembers in one shared flag whether any read met a
 * wrong type. The typed getters look a key up through present(), which treats a missing key and a
 * null alike, and call spoil() on a mismatch. Nested records and the entries of a list are built
 * with their parent's flag, so a wrong read deep inside shows in the outermost isIntact(). The
 * flag is never reset, so the answer is final only after the last read.
 */
#include "Services/StrictJsonRecord.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace korvane {

StrictJsonRecord::StrictJsonRecord(QJsonObject object)
    : StrictJsonRecord(std::move(object), std::make_shared<bool>(false)) {}

// Joins a record to an existing flag instead of giving it a fresh one; copies of a record share
// the flag as well.
StrictJsonRecord::StrictJsonRecord(QJsonObject object, std::shared_ptr<bool> spoiled)
    : object_(std::move(object)), spoiled_(std::move(spoiled)) {}

std::optional<StrictJsonRecord> StrictJsonRecord::parse(QByteArrayView utf8) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return StrictJsonRecord(document.object());
}

std::optional<QList<StrictJsonRecord>> StrictJsonRecord::parseList(QByteArrayView utf8) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    // One flag for the whole list, so after reading every entry it is enough to ask any one of
    // them whether it is intact. An empty list gives an empty result, not nullopt.
    return recordsOf(document.array(), std::make_shared<bool>(false));
}

std::optional<QList<StrictJsonRecord>> StrictJsonRecord::recordsOf(const QJsonArray &array,
                                                                   const std::shared_ptr<bool> &spoiled) {
    QList<StrictJsonRecord> records;
    records.reserve(array.size());
    for (const QJsonValue &entry : array) {
        // Only reports the bad entry and leaves the flag alone: records() has to spoil its record
        // itself, while parseList() has no record to spoil yet.
        if (!entry.isObject()) {
            return std::nullopt;
        }
        records.append(StrictJsonRecord(entry.toObject(), spoiled));
    }
    return records;
}

std::optional<QJsonValue> StrictJsonRecord::present(const QString &key) const {
    const QJsonValue value = object_.value(key);
    // An undefined value means the key is missing. Neither case spoils anything here;
    // requiredString() adds that rule on top.
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return value;
}

std::optional<QString> StrictJsonRecord::string(const QString &key) const {
    const auto value = present(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isString()) {
        spoil();
        return std::nullopt;
    }
    return value->toString();
}

std::optional<QString> StrictJsonRecord::requiredString(const QString &key) const {
    const auto value = string(key);
    if (!value) {
        // After a wrong type string() has already set the flag, and setting it again changes
        // nothing; this line matters for the absent or null field.
        spoil();
    }
    return value;
}

std::optional<bool> StrictJsonRecord::boolean(const QString &key) const {
    const auto value = present(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isBool()) {
        spoil();
        return std::nullopt;
    }
    return value->toBool();
}

std::optional<double> StrictJsonRecord::number(const QString &key) const {
    const auto value = present(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isDouble()) {
        spoil();
        return std::nullopt;
    }
    return value->toDouble();
}

std::optional<qint64> StrictJsonRecord::integer(const QString &key) const {
    const auto value = present(key);
    if (!value) {
        return std::nullopt;
    }
    // 2^63 is the first double beyond the 64-bit range.
    constexpr double kLimit = 9223372036854775808.0;
    const double d = value->toDouble();
    if (!value->isDouble() || !std::isfinite(d) || std::trunc(d) != d || d >= kLimit || d < -kLimit) {
        spoil();
        return std::nullopt;
    }
    // Integers are kept exactly by the parser when they fit; a double that is
    // whole is exact as it stands.
    return value->toInteger(static_cast<qint64>(d));
}

std::optional<QJsonArray> StrictJsonRecord::array(const QString &key) const {
    const auto value = present(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isArray()) {
        spoil();
        return std::nullopt;
    }
    return value->toArray();
}

std::optional<QStringList> StrictJsonRecord::strings(const QString &key) const {
    const auto list = array(key);
    if (!list) {
        return std::nullopt;
    }
    QStringList texts;
    texts.reserve(list->size());
    for (const QJsonValue &entry : *list) {
        // One bad entry discards the texts gathered so far: ["a", 1] gives nullopt and a spoiled
        // record, while [] gives an empty list and leaves it intact.
        if (!entry.isString()) {
            spoil();
            return std::nullopt;
        }
        texts.append(entry.toString());
    }
    return texts;
}

std::optional<QMap<QString, QString>> StrictJsonRecord::stringMap(const QString &key) const {
    const auto nested = record(key);
    if (!nested) {
        return std::nullopt;
    }
    QMap<QString, QString> texts;
    // object() returns a reference to the nested record's own member, so begin() and end() belong
    // to the same object, and nested has to live as long as the loop.
    for (auto it = nested->object().begin(); it != nested->object().end(); ++it) {
        if (!it.value().isString()) {
            spoil();
            return std::nullopt;
        }
        texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

std::optional<QList<StrictJsonRecord>> StrictJsonRecord::records(const QString &key) const {
    const auto list = array(key);
    if (!list) {
        return std::nullopt;
    }
    auto entries = recordsOf(*list, spoiled_);
    if (!entries) {
        spoil();
    }
    return entries;
}

std::optional<StrictJsonRecord> StrictJsonRecord::record(const QString &key) const {
    const auto value = present(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isObject()) {
        spoil();
        return std::nullopt;
    }
    // Passing spoiled_ on ties the two together: for {"a":{"b":1}}, reading "b" as a string from
    // the record under "a" makes the outer record not intact too.
    return StrictJsonRecord(value->toObject(), spoiled_);
}

} // namespace korvane
