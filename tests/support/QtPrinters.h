/*
 * Writes readable forms of Qt values to the stream GoogleTest passes, through PrintTo overloads in
 * the global namespace, where argument-dependent lookup finds them for Qt's own types.
 */
#pragma once

// Lets GoogleTest print Qt values in failure messages (include it in any test
// that compares QStrings, byte arrays or JSON values).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &value, std::ostream *out) {
    *out << '"' << value.toStdString() << '"';
}

// The content is written raw, so NUL or control bytes may not show; the size in front still tells
// such values apart.
inline void PrintTo(const QByteArray &value, std::ostream *out) {
    *out << "bytes(" << value.size() << ") \"" << value.toStdString() << '"';
}

inline void PrintTo(const QStringList &value, std::ostream *out) {
    *out << '[';
    for (qsizetype i = 0; i < value.size(); ++i) {
        *out << (i ? ", " : "") << '"' << value[i].toStdString() << '"';
    }
    *out << ']';
}

inline void PrintTo(const QJsonValue &value, std::ostream *out) {
    // A QJsonDocument holds only an object or an array, so scalars go through QVariant instead,
    // without quotes: the number 1 and the string "1" print alike.
    QJsonDocument document;
    if (value.isObject()) {
        document = QJsonDocument(value.toObject());
    } else if (value.isArray()) {
        document = QJsonDocument(value.toArray());
    } else {
        *out << value.toVariant().toString().toStdString();
        return;
    }
    *out << document.toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const QPointF &value, std::ostream *out) {
    *out << '(' << value.x() << ", " << value.y() << ')';
}

inline void PrintTo(const QRectF &value, std::ostream *out) {
    *out << '(' << value.x() << ", " << value.y() << ' ' << value.width() << " x " << value.height() << ')';
}
