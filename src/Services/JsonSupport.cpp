/*
 * Converts between stored JSON values and dates, UUIDs and plain types, and refuses what does not
 * fit instead of putting a default in its place. The field readers look up a key and check the
 * value's JSON type first; uuidField() and dateField() build on the string and number readers and
 * then apply the stricter conversion. A missing key takes the same path as a wrong type, because
 * QJsonObject::value() returns an undefined value for it.
 */
#include "Services/JsonSupport.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace korvane::json {

namespace {
// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 kReferenceEpochMSecs = 978307200000LL;

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}
} // namespace

// Dates before 2001 give negative numbers.
double referenceSeconds(const QDateTime &date) {
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceEpochMSecs) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return QDateTime();
    }
    // Rounding keeps a product that falls just short of a whole number from being cut to the
    // millisecond below. For example, 1.5 becomes 1500 and then 978307201500 since the Unix epoch.
    const double msecs = std::round(seconds * 1000.0);
    // Beyond roughly ±292 million years QDateTime cannot hold the value.
    constexpr double kLimit = 9.0e18;
    // The limit lies far enough below the largest qint64, about 9.22e18, that neither the cast nor
    // adding the epoch can overflow.
    if (std::fabs(msecs) > kLimit) {
        return QDateTime();
    }
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs) + kReferenceEpochMSecs, Qt::UTC);
}

QString uuidText(const QUuid &uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text) {
    // The shape is checked by hand because QUuid::fromString() also takes other forms, such as one
    // in braces.
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != u'-' : !isHexDigit(text[i])) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

bool isWellFormed(QStringView text) {
    QJsonParseError error{};
    QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError;
}

std::optional<QString> stringField(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<double> numberField(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    return value.toDouble();
}

std::optional<qint64> integerField(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    // QJsonValue has one number type, so isDouble() holds for whole numbers too.
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // toInteger() answers 0 for a number that is not whole or too large.
    const qint64 integer = value.toInteger();
    // A stored 0 passes, while 4.5 gives the integer 0 but the double 4.5 and is refused.
    if (integer == 0 && value.toDouble() != 0.0) {
        return std::nullopt;
    }
    return integer;
}

std::optional<bool> boolField(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<QUuid> uuidField(const QJsonObject &object, const QString &key) {
    const auto text = stringField(object, key);
    return text ? parseUuid(*text) : std::nullopt;
}

std::optional<QDateTime> dateField(const QJsonObject &object, const QString &key) {
    const auto seconds = numberField(object, key);
    if (!seconds) {
        return std::nullopt;
    }
    // A number too large for a date comes back invalid and reads as absent.
    const QDateTime date = dateFromReferenceSeconds(*seconds);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

} // namespace korvane::json
