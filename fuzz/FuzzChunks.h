#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include <string>

namespace korvane::fuzz {

// Splits fuzz input into the pieces a stream reader would get: the first
// bytes pick each piece's length, so the fuzzer can move chunk boundaries
// into the middle of escapes, markers and multi-byte characters.
class FuzzChunks {
public:
    FuzzChunks(const uint8_t *data, size_t size) : provider_(data, size) {}

    bool atEnd() { return provider_.remaining_bytes() == 0; }

    std::string nextBytes() {
        const size_t length = provider_.ConsumeIntegralInRange<size_t>(0, 512);
        return provider_.ConsumeBytesAsString(length);
    }

    QString nextText() {
        const std::string bytes = nextBytes();
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

    template <typename T>
    T pick(T low, T high) {
        return provider_.ConsumeIntegralInRange<T>(low, high);
    }
    bool flag() { return provider_.ConsumeBool(); }

private:
    FuzzedDataProvider provider_;
};

inline QString wholeText(const uint8_t *data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

} // namespace korvane::fuzz
