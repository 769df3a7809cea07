#include "Services/PytestParser.h"

#include <QStringList>

#include <algorithm>

namespace korvane::PytestParser {

QList<Result> criteria(const QString &output, qint64 passed, qint64 total) {
    QList<Result> results;
    const QStringList lines = output.split(u'\n');
    for (const QString &line : lines) {
        const qsizetype separator = line.indexOf(QStringLiteral("::"));
        if (separator < 0) {
            continue;
        }
        const bool lineHasPassed = line.contains(QStringLiteral("PASSED"));
        if (!lineHasPassed && !line.contains(QStringLiteral("FAILED"))) {
            continue;
        }
        const QStringList pieces = line.mid(separator + 2).split(u' ', Qt::SkipEmptyParts);
        results.append(Result{pieces.isEmpty() ? line : pieces.first(), lineHasPassed});
    }
    if (!results.isEmpty()) {
        return results;
    }
    // A damaged summary line can claim any count; the list is for display.
    const qint64 count = std::clamp<qint64>(total, 1, kMaxNumberedEntries);
    for (qint64 k = 0; k < count; ++k) {
        results.append(Result{QStringLiteral("test ") + QString::number(k + 1), k < passed});
    }
    return results;
}

} // namespace korvane::PytestParser
