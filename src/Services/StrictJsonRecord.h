#pragma once

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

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

    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    // A number without a fractional part that fits 64 bits; 5.0 reads as 5,
    // 5.5 spoils the record.
    std::optional<qint64> integer(const QString &key) const;
    std::optional<QJsonArray> array(const QString &key) const;
    // A nested object; what is read from it counts for this record too.
    std::optional<StrictJsonRecord> record(const QString &key) const;

    // False once any read met a value of the wrong type.
    bool isIntact() const { return !*spoiled_; }

    const QJsonObject &object() const { return object_; }

private:
    StrictJsonRecord(QJsonObject object, std::shared_ptr<bool> spoiled);
    // The value under the key, or nullopt when it is absent or null.
    std::optional<QJsonValue> present(const QString &key) const;
    void spoil() const { *spoiled_ = true; }

    QJsonObject object_;
    std::shared_ptr<bool> spoiled_;
};

} // namespace korvane
