#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringEncoder>
#include <QStringView>

namespace korvane {

// Keeps the last `capacity` bytes of everything appended. Appending is
// amortised constant time per byte: the dropped front is only compacted away
// once it is as large as the kept part. Not locked; the owner guards it.
class CappedByteBuffer {
public:
    // Where the front may be cut: at any byte, or only where a user-perceived
    // character of the UTF-8 text begins (then a little less than `capacity`
    // may be kept). The boundary is found near the cut, never by reading the
    // whole kept text.
    enum class Cut { AnyByte, CharacterBoundary };

    explicit CappedByteBuffer(qsizetype capacity, Cut cut = Cut::AnyByte);

    void append(QByteArrayView bytes);
    // Appends the text as UTF-8, encoding straight into the buffer.
    void appendUtf8(QStringView text);

    // A copy of the kept bytes (with Cut::AnyByte the first one may be inside
    // a character).
    QByteArray bytes() const;
    // The kept bytes, moved out without a copy where they lie at the front of
    // the storage; the buffer is empty afterwards.
    QByteArray takeBytes();
    qsizetype size() const { return storage_.size() - head_; }
    qsizetype capacity() const { return capacity_; }

private:
    void trim();

    qsizetype capacity_;
    Cut cut_;
    QByteArray storage_;
    qsizetype head_ = 0; // start of the kept bytes in storage_
    QStringEncoder encoder_{QStringEncoder::Utf8};
};

} // namespace korvane
