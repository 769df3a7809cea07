#include "Services/CappedByteBuffer.h"

#include "Services/CharacterSpans.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace korvane {

CappedByteBuffer::CappedByteBuffer(qsizetype capacity, Cut cut) : capacity_(capacity), cut_(cut) {}

void CappedByteBuffer::append(QByteArrayView bytes) {
    if (bytes.size() >= capacity_ && cut_ == Cut::AnyByte) {
        storage_ = bytes.last(capacity_).toByteArray();
        head_ = 0;
        return;
    }
    makeRoom(bytes.size());
    storage_.append(bytes);
    trim();
}

void CappedByteBuffer::appendUtf8(QStringView text) {
    if (text.isEmpty()) {
        return;
    }
    const qsizetype required = encoder_.requiredSpace(text.size());
    makeRoom(required);
    const qsizetype oldSize = storage_.size();
    storage_.resize(oldSize + required);
    char *end = encoder_.appendToBuffer(storage_.data() + oldSize, text);
    storage_.truncate(end - storage_.constData());
    trim();
}

QByteArray CappedByteBuffer::bytes() const {
    return QByteArrayView(storage_).sliced(head_).toByteArray();
}

QByteArray CappedByteBuffer::takeBytes() {
    QByteArray kept = head_ == 0 ? std::move(storage_) : bytes();
    storage_ = QByteArray();
    head_ = 0;
    return kept;
}

void CappedByteBuffer::makeRoom(qsizetype incoming) {
    // A buffer without a real limit has the largest capacity there is: the
    // quarter beyond it saturates instead of overflowing.
    constexpr qsizetype kMost = std::numeric_limits<qsizetype>::max();
    const qsizetype bound = capacity_ > kMost - capacity_ / 4 ? kMost : capacity_ + capacity_ / 4;
    if (storage_.size() + incoming > bound) {
        dropFront();
    }
    const qsizetype needed = storage_.size() + incoming;
    if (needed > storage_.capacity()) {
        // Doubling, as appending alone would grow it, but not past the bound
        // unless this append needs more.
        storage_.reserve(std::max(needed, std::min(bound, 2 * storage_.capacity())));
    }
}

void CappedByteBuffer::trim() {
    if (storage_.size() - head_ > capacity_) {
        head_ = storage_.size() - capacity_;
        if (cut_ == Cut::CharacterBoundary) {
            head_ = text::characterBoundaryAtOrAfter(QByteArrayView(storage_), head_);
        }
    }
    if (head_ >= capacity_) {
        dropFront();
    }
}

void CappedByteBuffer::dropFront() {
    if (head_ == 0) {
        return;
    }
    // Moved down in place: the storage keeps its capacity, so appending
    // never reallocates once it has grown.
    const qsizetype kept = storage_.size() - head_;
    std::memmove(storage_.data(), storage_.constData() + head_, static_cast<size_t>(kept));
    storage_.resize(kept);
    head_ = 0;
}

} // namespace korvane
