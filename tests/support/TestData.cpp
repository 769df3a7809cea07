/*
 * Reads test files whole as text, and builds tables by splitting that text into lines and fields.
 */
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

QList<QStringList> readTestDataTable(const QString &relativePath) {
    QList<QStringList> rows;
    for (const QString &line : readTestData(relativePath).split(u'\n')) {
        if (!line.isEmpty() && !line.startsWith(u'#')) {
            // Empty fields are kept, so a line with two tabs in a row still has its columns in
            // place.
            rows.append(line.split(u'\t'));
        }
    }
    return rows;
}

} // namespace korvane::test
