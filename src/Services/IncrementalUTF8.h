#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace korvane {

// Decodes a stream of UTF-8 that arrives in chunks (a pseudo-terminal's
// output, say) which may cut a character in two: the cut beginning of a
// character is held back until the next chunk completes it, so no character
// is ever lost or mangled at a chunk boundary. Invalid bytes become U+FFFD
// once four or more bytes are pending. Feed chunks in order, from one stream.
class IncrementalUTF8 {
public:
    // Adds a chunk and returns the text decodable so far (possibly empty).
    QString decode(QByteArrayView chunk);

    // The bytes received but not yet returned as text (at most three).
    const QByteArray &buffer() const { return buffer_; }

private:
    QByteArray buffer_;
};

} // namespace korvane
