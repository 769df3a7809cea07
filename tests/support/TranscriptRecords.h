#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace korvane::test {

// The pieces of an agent's transcript that the scanner, reader and session
// tests lay out: one record as a line of the file, a text block of a
// message's content, and a fresh session id as the agent names its files.
inline QByteArray jsonLine(const QJsonObject &record) {
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

inline QJsonObject textBlock(const QString &text) {
    return {{"type", "text"}, {"text", text}};
}

inline QString newSessionID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace korvane::test
