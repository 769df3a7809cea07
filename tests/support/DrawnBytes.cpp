/*
 * Rebuilds an agent's screen for a test by feeding terminal bytes to a fresh engine and taking the
 * drawn screen from it. The bytes come straight from the caller or are joined from a folder of
 * recorded steps.
 */
#include "support/DrawnBytes.h"

#include "terminal/DrawnRows.h"
#include "terminal/TerminalEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane::test {

DrawnScreen drawnFromBytes(const QByteArray &bytes, int rows, int cols) {
    TerminalEngine engine(rows, cols);
    engine.feedWithoutReplies(bytes.constData(), static_cast<size_t>(bytes.size()));
    return drawnScreen(engine.screen());
}

// File names are compared as text, so numbers need equal width: "10-b.bin" sorts before "9-a.bin".
// A part that can't be opened adds nothing.
QByteArray recordedBytesUpTo(const QString &step) {
    const QFileInfo text(QStringLiteral(KORVANE_TEST_DATA_DIR "/agents/") + step);
    const QString last = text.completeBaseName() + QStringLiteral(".bin");
    QByteArray bytes;
    const QDir folder = text.dir();
    for (const QString &file : folder.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name)) {
        if (file > last) {
            break;
        }
        QFile part(folder.filePath(file));
        if (part.open(QIODevice::ReadOnly)) {
            bytes += part.readAll();
        }
    }
    return bytes;
}

DrawnScreen drawnRecordedStep(const QString &step) {
    return drawnFromBytes(recordedBytesUpTo(step));
}

} // namespace korvane::test
