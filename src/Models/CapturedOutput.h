#pragma once

#include "Services/CappedByteBuffer.h"

#include <QByteArray>
#include <QString>

#include <deque>

namespace korvane {

// The plain-text record of a terminal's recent output: each chunk cleaned of
// escape sequences and control characters on its own, the newest `capacity`
// bytes of the result kept, cut at a character boundary.
//
// Cleaning waits until the record is read or enough output has come in:
// under a flood most of it would only be cut away again, so the chunks are
// then cleaned newest first and only as far back as the kept text reaches.
// Not locked; the owner guards it.
class CapturedOutput {
public:
    explicit CapturedOutput(qsizetype capacity);

    // One chunk of decoded output, as read.
    void append(const QString &text);
    // The kept bytes (UTF-8).
    QByteArray bytes();

    // What one chunk leaves in the record.
    static QString cleaned(QStringView text);

private:
    void settle();

    qsizetype capacity_;
    CappedByteBuffer kept_;
    std::deque<QString> pending_; // oldest first
    qsizetype pendingUnits_ = 0;
};

} // namespace korvane
