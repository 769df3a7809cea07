/*
 * Turns a stored summary and its time into the text shown to the user. monitorReply puts the age
 * from ageLabel into its first line, and both take the current time as an argument, so the result
 * depends on the arguments alone.
 */
#include "Models/CachedSummary.h"

#include <cmath>

namespace korvane {

const CachedSummary &CachedSummary::empty() {
    static const CachedSummary kEmpty;
    return kEmpty;
}

QString CachedSummary::ageLabel(const std::optional<QDateTime> &computedAt, const QDateTime &now) {
    if (!computedAt) {
        return {};
    }
    // Fractions are cut off, never rounded up: 119 s gives "1m ago" and 7199 s gives "1h ago".
    // Hours are the largest unit, so two days read "48h ago".
    const double age = double(computedAt->msecsTo(now)) / 1000.0;
    if (age < 2) {
        return QStringLiteral("just now");
    }
    if (age < 60) {
        return QString::number(qint64(std::trunc(age))) + QStringLiteral("s ago");
    }
    if (age < 3600) {
        return QString::number(qint64(std::trunc(age / 60))) + QStringLiteral("m ago");
    }
    return QString::number(qint64(std::trunc(age / 3600))) + QStringLiteral("h ago");
}

QString CachedSummary::monitorReply(const QString &title, const CachedSummary &cached, const QString &fallbackHeadline,
                                    std::optional<qint64> contextPercent, const QDateTime &now) {
    static const QString kRobot = QStringLiteral("\U0001F916 ");
    const QString context =
        contextPercent ? QStringLiteral(" \u00B7 context ") + QString::number(*contextPercent) + u'%' : QString();
    // Text without a time counts as no summary, so the age is never blank here.
    if (cached.hasValue()) {
        return kRobot + title + QStringLiteral(", as of ") + ageLabel(cached.computedAt, now) + context +
               QStringLiteral(":\n") + cached.text;
    }
    return kRobot + title + QStringLiteral(": ") + fallbackHeadline + context +
           QStringLiteral("\n(brewing a fuller summary\u2026)");
}

} // namespace korvane
