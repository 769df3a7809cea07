#include "Services/CappedByteBuffer.h"

#include "Services/CharacterSpans.h"

#include <cstring>

namespace korvane {

CappedByteBuffer::CappedByteBuffer(qsizetype capacity, Cut cut) : capacity_(capacity), cut_(cut) {}

void CappedByteBuffer::append(QByteArrayView bytes) {
    if (bytes.size() >= capacity_ && cut_ == Cut::AnyByte) {
        storage_ = bytes.last(capacity_).toByteArray();
        head_ = 0;
        return;
    }
    storage_.append(bytes);
    trim();
}

void CappedByteBuffer::appendUtf8(QStringView text) {
    if (text.isEmpty()) {
        return;
    }
    const qsizetype oldSize = storage_.size();
    storage_.resize(oldSize + encoder_.requiredSpace(text.size()));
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

void CappedByteBuffer::trim() {
    if (storage_.size() - head_ > capacity_) {
        head_ = storage_.size() - capacity_;
        if (cut_ == Cut::CharacterBoundary) {
            head_ = text::characterBoundaryAtOrAfter(QByteArrayView(storage_), head_);
        }
    }
    if (head_ >= capacity_) {
        // Moved down in place: the storage keeps its capacity, so appending
        // never reallocates once it has grown.
        const qsizetype kept = storage_.size() - head_;
        std::memmove(storage_.data(), storage_.constData() + head_, static_cast<size_t>(kept));
        storage_.resize(kept);
        head_ = 0;
    }
}

} // namespace korvane
