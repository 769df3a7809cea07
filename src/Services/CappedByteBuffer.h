#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringEncoder>
#include <QStringView>

namespace korvane {

// Keeps the last `capacity` bytes of everything appended. Appending is
// amortised constant time per byte, and the storage stays within a quarter
// beyond the capacity (unless one append alone brings more): the dropped
// front is compacted away once the storage would pass that, which is after at
// least a quarter of the capacity was appended. Not locked; the owner guards
// it.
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
    // The bytes the storage takes on the heap (for memory accounting).
    qsizetype storageBytes() const { return storage_.capacity(); }

private:
    // Before `incoming` bytes are appended: compacts or grows the storage so
    // they fit within the bound.
    void makeRoom(qsizetype incoming);
    void trim();
    // Moves the kept bytes to the front of the storage.
    void dropFront();

    qsizetype capacity_;
    Cut cut_;
    QByteArray storage_;
    qsizetype head_ = 0; // start of the kept bytes in storage_
    QStringEncoder encoder_{QStringEncoder::Utf8};
};

} // namespace korvane
