/*
 * Judges a proposed correction by a ladder of checks in fixed order, where the first that applies
 * gives the verdict: a proposal that is over the cap and also a repeat reports capReached. The
 * last check compares normalize()d texts, so case and spacing do not hide a repeat.
 */
#include "Services/InterventionGovernor.h"

#include "Services/Text.h"

namespace korvane {

namespace {

bool isClosingMark(QChar c) {
    return c == u'.' || c == u'!' || c == u'?' || c == QChar(0x2026);
}

} // namespace

InterventionVerdict InterventionGovernor::decide(const QString &proposed, bool complete, bool agentRunning,
                                                 bool userTyping, bool agentBusy, const QDateTime &now,
                                                 const QDateTime &lastAt, const QString &lastText, int count) const {
    const QString trimmed = text::trimmedWhitespace(proposed);
    if (trimmed.isEmpty() || complete || !agentRunning) {
        return InterventionVerdict::skip;
    }
    // With the default of 4, counts 0 to 3 pass and 4 is refused.
    if (count >= maxInterventions) {
        return InterventionVerdict::capReached;
    }
    if (userTyping || agentBusy) {
        return InterventionVerdict::deferred;
    }
    // A date in the future counts as just now.
    if (lastAt.isValid() && static_cast<double>(lastAt.msecsTo(now)) / 1000.0 < cooldown) {
        return InterventionVerdict::coolingDown;
    }
    const QString normalized = normalize(trimmed);
    // A proposal of marks alone, such as "?!", normalizes to nothing and would otherwise equal the
    // empty text of a first correction.
    if (!normalized.isEmpty() && normalized == normalize(lastText)) {
        return InterventionVerdict::duplicate;
    }
    return InterventionVerdict::send;
}

QString InterventionGovernor::normalize(const QString &text) {
    // Every white-space and line-break character separates words.
    QStringList words;
    const QString lower = text.toLower();
    qsizetype start = -1;
    // Runs one step past the end, so that the end closes the last word as a separator would.
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        const bool separator = i == lower.size() || lower.at(i).isSpace();
        if (separator && start >= 0) {
            words.append(lower.mid(start, i - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
    const QString spaced = words.join(u' ');
    QStringView kept(spaced);
    // Only the ends are trimmed: "Stop. Run  v1.2!" becomes "stop. run v1.2".
    while (!kept.isEmpty() && isClosingMark(kept.front())) {
        kept = kept.sliced(1);
    }
    while (!kept.isEmpty() && isClosingMark(kept.back())) {
        kept.chop(1);
    }
    return kept.toString();
}

} // namespace korvane
