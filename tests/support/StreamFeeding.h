#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

namespace korvane::testing {

// The bytes of a file in tests/data.
QByteArray readTestData(const QString &name);

// Decodes `bytes` as a terminal's output tap would, cut into two chunks at
// `splitAt` (one chunk when it is 0 or the size), handing each non-empty
// decoded chunk to `feed`. A cut inside a multi-byte character is completed by
// the second chunk.
void feedDecoded(QByteArrayView bytes, qsizetype splitAt, const std::function<void(QStringView)> &feed);

} // namespace korvane::testing
