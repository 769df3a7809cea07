#include "support/TestData.h"

#include <QFile>

namespace korvane::test {

QString readTestData(const QString &relativePath) {
    QFile file(QStringLiteral(KORVANE_TEST_DATA_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace korvane::test
