/*
 * Loads raw test bytes and replays them through one incremental decoder in two pieces.
 */
#include "support/StreamFeeding.h"

#include "Services/IncrementalUTF8.h"

#include <QFile>

namespace korvane::testing {

QByteArray readTestData(const QString &name) {
    QFile file(QStringLiteral(KORVANE_TEST_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void feedDecoded(QByteArrayView bytes, qsizetype splitAt, const std::function<void(QStringView)> &feed) {
    IncrementalUTF8 decoder;
    // The cut must lie between 0 and the size. "aé" is three bytes; cut at 2, it feeds "a", then
    // "é".
    for (QByteArrayView chunk : {bytes.first(splitAt), bytes.sliced(splitAt)}) {
        const QString text = decoder.decode(chunk);
        if (!text.isEmpty()) {
            feed(text);
        }
    }
}

} // namespace korvane::testing
