#include "Services/CappedByteBuffer.h"

namespace korvane {

CappedByteBuffer::CappedByteBuffer(qsizetype capacity) : capacity_(capacity) {}

void CappedByteBuffer::append(QByteArrayView bytes) {
    if (bytes.size() >= capacity_) {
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

void CappedByteBuffer::trim() {
    if (storage_.size() - head_ > capacity_) {
        head_ = storage_.size() - capacity_;
    }
    if (head_ >= capacity_) {
        storage_.remove(0, head_);
        head_ = 0;
    }
}

} // namespace korvane
