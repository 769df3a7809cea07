/*
 * Holds the values of an autonomous run and tells listeners when one changes. The setters share
 * one helper that compares, stores and then emits the same signal whichever field it was. Two
 * overlay flags first check that their screen is built. The countdown text and the start check are
 * static and touch no state.
 */
#include "Models/AFKMode.h"

#include "Models/BuiltScreens.h"
#include "Services/Text.h"

#include <cmath>

namespace korvane {

AFKMode::AFKMode(QObject *parent) : QObject(parent) {}

QString AFKMode::formatRemaining(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return QStringLiteral("0:00");
    }
    // std::round rounds halves away from zero; a budget is never near the
    // limits of a 64-bit count.
    const auto total = static_cast<qint64>(std::round(seconds));
    const auto twoDigits = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    // Rounding comes before the split, so 3599.6 becomes 3600 and shows as 1:00:00, not 59:60.
    if (total < 3600) {
        return QString::number(total / 60) + u':' + twoDigits(total % 60);
    }
    return QString::number(total / 3600) + u':' + twoDigits(total % 3600 / 60) + u':' + twoDigits(total % 60);
}

// A NaN duration fails the comparison, so it cannot start a run.
bool AFKMode::canStart(const QString &instruction, double duration, bool hasSession) {
    return duration > 0 && !text::trimmedWhitespace(instruction).isEmpty() && hasSession;
}

template <typename T>
void AFKMode::assign(T &field, const T &value) {
    if (field == value) {
        return;
    }
    // Stored before the signal goes out, so a directly connected slot already reads the new value.
    field = value;
    emit changed();
}

void AFKMode::setInstruction(const QString &value) {
    assign(instruction_, value);
}
void AFKMode::setDuration(double value) {
    assign(duration_, value);
}
void AFKMode::setRunning(bool value) {
    assign(isRunning_, value);
}
void AFKMode::setEndsAt(const QDateTime &value) {
    assign(endsAt_, value);
}
void AFKMode::setAttachedSessionIDs(const QSet<QUuid> &value) {
    assign(attachedSessionIDs_, value);
}
void AFKMode::setTerminalStates(const QHash<QUuid, TerminalAFKState> &value) {
    assign(terminalStates_, value);
}
void AFKMode::setStatus(const QString &value) {
    assign(status_, value);
}
void AFKMode::setPassCount(int value) {
    assign(passCount_, value);
}
void AFKMode::setSummaryVisible(bool value) {
    // Only showing is refused, leaving the flag unchanged and emitting nothing; hiding passes even
    // without the screen.
    if (value && !BuiltScreens::contains(AppScreen::runSummaries)) {
        return;
    }
    assign(summaryVisible_, value);
}
void AFKMode::setBannerDismissed(bool value) {
    assign(bannerDismissed_, value);
}
void AFKMode::setPeekSummary(const QString &value) {
    assign(peekSummary_, value);
}
void AFKMode::setPeekLoading(bool value) {
    assign(peekLoading_, value);
}
void AFKMode::setPeekVisible(bool value) {
    if (value && !BuiltScreens::contains(AppScreen::autonomousPeek)) {
        return;
    }
    assign(peekVisible_, value);
}
void AFKMode::setPeekAt(const QDateTime &value) {
    assign(peekAt_, value);
}

} // namespace korvane
