#pragma once

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvane {

// Reads a JSON object that something outside wrote (a model's reply, an agent
// tool's result envelope) all-or-nothing: every field is optional, and an
// absent field or a null reads as nothing, but a field present with another
// JSON type than the reader asks for spoils the whole record, nested records
// included. Read every field first, then ask isIntact().
class StrictJsonRecord {
public:
    explicit StrictJsonRecord(QJsonObject object);

    // The record in UTF-8 JSON text whose top level is an object; nullopt
    // for anything else.
    static std::optional<StrictJsonRecord> parse(QByteArrayView utf8);
    // The records of UTF-8 JSON text whose top level is a list of objects;
    // nullopt for anything else, an entry that is not an object (null
    // included) among them. The records count as one: a wrong read in any
    // of them spoils them all.
    static std::optional<QList<StrictJsonRecord>> parseList(QByteArrayView utf8);

    std::optional<QString> string(const QString &key) const;
    // A field the record cannot do without: absent or null spoils it too.
    std::optional<QString> requiredString(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    // A number without a fractional part that fits 64 bits; 5.0 reads as 5,
    // 5.5 spoils the record.
    std::optional<qint64> integer(const QString &key) const;
    std::optional<QJsonArray> array(const QString &key) const;
    // A list of strings; any other entry, null included, spoils the record.
    std::optional<QStringList> strings(const QString &key) const;
    // An object of strings by key; any other value, null included, spoils
    // the record.
    std::optional<QMap<QString, QString>> stringMap(const QString &key) const;
    // A list of nested records; an entry that is not an object, null
    // included, spoils the record, and so does a wrong read in an entry.
    std::optional<QList<StrictJsonRecord>> records(const QString &key) const;
    // A nested object; what is read from it counts for this record too.
    std::optional<StrictJsonRecord> record(const QString &key) const;

    // False once any read met a value of the wrong type.
    bool isIntact() const { return !*spoiled_; }

    const QJsonObject &object() const { return object_; }

private:
    StrictJsonRecord(QJsonObject object, std::shared_ptr<bool> spoiled);
    // The entries of `array` as records sharing `spoiled`; nullopt when one
    // is not an object.
    static std::optional<QList<StrictJsonRecord>> recordsOf(const QJsonArray &array,
                                                            const std::shared_ptr<bool> &spoiled);
    // The value under the key, or nullopt when it is absent or null.
    std::optional<QJsonValue> present(const QString &key) const;
    void spoil() const { *spoiled_ = true; }

    QJsonObject object_;
    std::shared_ptr<bool> spoiled_;
};

} // namespace korvane
