#include "Services/IncrementalUTF8.h"

#include "Services/Utf8.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr qsizetype kMaximumHeldBytes = 3;

} // namespace

QString IncrementalUTF8::decode(QByteArrayView chunk) {
    if (buffer_.isEmpty() && !chunk.isEmpty()) {
        // Nothing held from the last chunk: decoded where it lies, only a
        // cut character at its end is kept.
        const utf8::Scan scan = utf8::scan(chunk);
        if (chunk.size() - scan.validLength <= kMaximumHeldBytes) {
            buffer_ = chunk.sliced(scan.validLength).toByteArray();
            return QString::fromUtf8(chunk.first(scan.validLength));
        }
    }
    buffer_.append(chunk);
    if (buffer_.isEmpty()) {
        return QString();
    }
    const qsizetype size = buffer_.size();
    const utf8::Scan scan = utf8::scan(buffer_);
    if (size - scan.validLength <= kMaximumHeldBytes) {
        // Everything up to the first bad or cut sequence is text; the few
        // bytes after it wait for the next chunk (a cut character completes,
        // an invalid byte gets its replacement once enough follows).
        const QString text = QString::fromUtf8(QByteArrayView(buffer_).first(scan.validLength));
        buffer_.remove(0, scan.validLength);
        return text;
    }
    // Invalid data with more pending than a cut character could explain:
    // replace what is invalid, but keep a cut character at the very end for
    // the next chunk rather than replacing it too.
    qsizetype held = 0;
    for (qsizetype start = std::max<qsizetype>(size - kMaximumHeldBytes, 0); start < size; ++start) {
        const utf8::Scan tail = utf8::scan(QByteArrayView(buffer_).sliced(start));
        if (tail.validLength == 0 && tail.incompleteTail) {
            held = size - start;
            break;
        }
    }
    const QString text = utf8::decodeLenient(QByteArrayView(buffer_).first(size - held));
    buffer_.remove(0, size - held);
    return text;
}

} // namespace korvane
