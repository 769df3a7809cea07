/*
 * Cleans prompt text, adds it to a timeline and formats entry times, without keeping state:
 * appending works on a copy and returns it.
 */
#include "Models/PromptTimeline.h"

#include "Services/Text.h"

#include <QLocale>

namespace korvane::PromptTimeline {

QString oneLine(const QString &text) {
    QString cleaned = text;
    cleaned.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar breakOrTab : {QChar(u'\n'), QChar(u'\r'), QChar(u'\t')}) {
        cleaned.replace(breakOrTab, u' ');
    }
    // One pass only halves a run, four spaces becoming two, so it repeats until no pair is left.
    while (cleaned.contains(QStringLiteral("  "))) {
        cleaned.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    return text::trimmedSpacesAndTabs(cleaned);
}

QList<PromptEntry> appending(const QString &text, PromptEntry::Kind kind, const QDateTime &at,
                             const QList<PromptEntry> &list) {
    const QString cleaned = oneLine(text);
    if (cleaned.isEmpty()) {
        return list;
    }
    // Only the last entry counts: A, B, A keeps all three, and so does the same text under another
    // kind.
    if (!list.isEmpty() && list.last().text == cleaned && list.last().kind == kind) {
        return list;
    }
    QList<PromptEntry> result = list;
    result.append(PromptEntry{QUuid::createUuid(), cleaned, kind, at});
    // Drops the oldest entries, which stand at the front.
    if (result.size() > kMaxEntries) {
        result.remove(0, result.size() - kMaxEntries);
    }
    return result;
}

QString timeLabel(const QDateTime &date, const QTimeZone &zone) {
    return QLocale::c().toString(date.toTimeZone(zone).time(), QStringLiteral("h:mm AP"));
}

} // namespace korvane::PromptTimeline
