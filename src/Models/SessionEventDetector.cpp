#include "Models/SessionEventDetector.h"

#include "Services/AgentPermissionQuestion.h"
#include "Services/WorkerActivity.h"

#include <QString>

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <utility>

namespace korvane {

namespace {

// Only the bottom of the screen counts: an error scrolled further up is old news.
constexpr int kWindowLines = 12;
// Idle looks after work before the agent counts as finished.
constexpr std::int64_t kFinishedAfterIdleLooks = 2;

const QLatin1String kErrorPhrases[] = {
    QLatin1String("api error"),           QLatin1String("request failed"),
    QLatin1String("rate limit"),          QLatin1String("overloaded_error"),
    QLatin1String("connection error"),    QLatin1String("fatal error:"),
    QLatin1String("unhandled exception"), QLatin1String("credit balance is too low"),
    QLatin1String("usage limit reached"),
};

// The agent's permission question, then the other questions for the user.
const QList<QString> &promptPhrases() {
    static const QList<QString> phrases =
        AgentPermissionQuestion::phrases() + QList<QString>{
                                                 QStringLiteral("trust this folder"),
                                                 QStringLiteral("enter to confirm"),
                                                 QStringLiteral("\u276F 1."),
                                                 QStringLiteral("1. yes"),
                                                 QStringLiteral("esc to cancel"),
                                                 QStringLiteral("(y/n)"),
                                                 QStringLiteral("[y/n]"),
                                                 QStringLiteral("press enter to continue"),
                                             };
    return phrases;
}

// The last non-empty lines of the screen, joined by line feeds and lower-cased.
// Walks back from the end, so a long scrollback costs nothing.
QString bottomWindow(QStringView screen) {
    qsizetype start = screen.size();
    qsizetype lineEnd = screen.size();
    int lines = 0;
    while (lines < kWindowLines && lineEnd > 0) {
        const qsizetype newline = screen.lastIndexOf(QLatin1Char('\n'), lineEnd - 1);
        const qsizetype lineStart = newline + 1;
        if (lineEnd > lineStart) {
            ++lines;
            start = lineStart;
        }
        lineEnd = newline < 0 ? 0 : newline;
    }
    QStringList kept;
    for (QStringView line : screen.sliced(start).split(QLatin1Char('\n'))) {
        if (!line.isEmpty()) {
            kept.append(line.toString());
        }
    }
    return kept.join(QLatin1Char('\n')).toLower();
}

template <typename Phrases>
bool windowContainsAny(QStringView screen, const Phrases &phrases) {
    const QString window = bottomWindow(screen);
    return std::any_of(std::begin(phrases), std::end(phrases),
                       [&](const auto &phrase) { return window.contains(phrase); });
}

} // namespace

bool SessionEventDetector::settledSince(const SessionEventDetector &before) const {
    // Two idle looks are all `finished` waits for.
    const auto counted = [](SessionEventDetector state) {
        state.idleStreak = std::min<std::int64_t>(state.idleStreak, kFinishedAfterIdleLooks);
        return state;
    };
    return counted(*this) == counted(before);
}

bool SessionEventDetector::looksLikeError(QStringView screen) {
    return windowContainsAny(screen, kErrorPhrases);
}

bool SessionEventDetector::looksLikePrompt(QStringView screen) {
    return windowContainsAny(screen, promptPhrases());
}

std::optional<SessionEvent> SessionEventDetector::observe(const WorkerActivity &activity, QStringView buffer) {
    const bool working = activity.isThinking || activity.isWorkflow || !activity.actions.isEmpty();
    return working ? observeWorking(buffer) : observeIdle(buffer);
}

std::optional<SessionEvent> SessionEventDetector::observeWorking(QStringView buffer) {
    wasWorking = true;
    idleStreak = 0;
    firedFinished = false;
    if (looksLikeError(buffer)) {
        const bool alreadyErrored = std::exchange(firedErrored, true);
        firedWaiting = false;
        return alreadyErrored ? std::nullopt : std::optional(SessionEvent::errored);
    }
    firedWaiting = false;
    firedErrored = false;
    return std::nullopt;
}

std::optional<SessionEvent> SessionEventDetector::observeIdle(QStringView buffer) {
    ++idleStreak;
    std::optional<SessionEvent> candidate;
    if (wasWorking && !firedFinished && idleStreak >= kFinishedAfterIdleLooks) {
        firedFinished = true;
        wasWorking = false;
        candidate = SessionEvent::finished;
    }
    const bool prompt = looksLikePrompt(buffer);
    if (looksLikeError(buffer)) {
        const bool alreadyErrored = std::exchange(firedErrored, true);
        if (prompt) {
            const bool alreadyWaiting = std::exchange(firedWaiting, true);
            if (!alreadyErrored) {
                return SessionEvent::errored;
            }
            return alreadyWaiting ? candidate : std::optional(SessionEvent::waitingForInput);
        }
        return alreadyErrored ? candidate : std::optional(SessionEvent::errored);
    }
    firedErrored = false;
    if (prompt) {
        const bool alreadyWaiting = std::exchange(firedWaiting, true);
        return alreadyWaiting ? candidate : std::optional(SessionEvent::waitingForInput);
    }
    return candidate;
}

} // namespace korvane
