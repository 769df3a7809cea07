#include "FuzzChunks.h"

#include "Services/IncrementalUTF8.h"

#include <cstdlib>

using namespace korvane;

// However the bytes are cut, at most three stay pending, and valid UTF-8
// decodes to exactly what a one-shot decode gives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::FuzzChunks chunks(data, size);
    IncrementalUTF8 decoder;
    QByteArray all;
    QString decoded;
    while (!chunks.atEnd()) {
        const std::string piece = chunks.nextBytes();
        all.append(piece.data(), static_cast<qsizetype>(piece.size()));
        decoded += decoder.decode(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
        if (decoder.buffer().size() > 3) {
            std::abort();
        }
    }
    if (decoder.buffer().isEmpty() && QUtf8StringView(all).isValidUtf8() && decoded != QString::fromUtf8(all)) {
        std::abort();
    }
    return 0;
}
