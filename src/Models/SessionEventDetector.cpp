/*
 * Turns repeated looks at an agent's screen into single events: errored, waiting for input or
 * finished. Each look enters through observe, which takes the working or the idle path, and flags
 * kept between looks stop an event from being told again while its cause lasts. Looks must come in
 * order, since idle ones are counted.
 */
#include "Models/SessionEventDetector.h"

#include "Services/AgentScreen.h"
#include "Services/Text.h"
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

// Must be lowercase, because the window is lowercased before the search.
const QLatin1String kErrorPhrases[] = {
    QLatin1String("api error"),           QLatin1String("request failed"),
    QLatin1String("rate limit"),          QLatin1String("overloaded_error"),
    QLatin1String("connection error"),    QLatin1String("fatal error:"),
    QLatin1String("unhandled exception"), QLatin1String("credit balance is too low"),
    QLatin1String("usage limit reached"),
};

template <typename Phrases>
bool windowContainsAny(QStringView screen, const Phrases &phrases) {
    const QString window = text::lastNonEmptyLines(screen, kWindowLines).toLower();
    return std::any_of(std::begin(phrases), std::end(phrases),
                       [&](const auto &phrase) { return window.contains(phrase); });
}

} // namespace

bool SessionEventDetector::settledSince(const SessionEventDetector &before) const {
    // Two idle looks are all `finished` waits for.
    const auto counted = [](SessionEventDetector state) {
        // Streaks of 2 and 7 compare equal, while 1 and 2 still differ.
        state.idleStreak = std::min<std::int64_t>(state.idleStreak, kFinishedAfterIdleLooks);
        return state;
    };
    return counted(*this) == counted(before);
}

bool SessionEventDetector::looksLikeError(QStringView screen) {
    return windowContainsAny(screen, kErrorPhrases);
}

bool SessionEventDetector::looksLikePrompt(QStringView screen) {
    // Read as the wait before typing reads it: words above the agent's input
    // box ask nothing.
    return AgentScreen::read(screen).questionOpen();
}

std::optional<SessionEvent> SessionEventDetector::observe(const WorkerActivity &activity, QStringView buffer) {
    const bool working = activity.isThinking || activity.isWorkflow || !activity.actions.isEmpty();
    return working ? observeWorking(buffer) : observeIdle(buffer);
}

std::optional<SessionEvent> SessionEventDetector::observeWorking(QStringView buffer) {
    wasWorking = true;
    idleStreak = 0;
    // New work allows the next finish to be told.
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
    // Work, idle, idle gives finished on the second idle look; a single idle look between two
    // working ones gives nothing.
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
            // An error outranks both other events in the same look. Their flags are already set,
            // so later idle looks do not tell them.
            if (!alreadyErrored) {
                return SessionEvent::errored;
            }
            return alreadyWaiting ? candidate : std::optional(SessionEvent::waitingForInput);
        }
        return alreadyErrored ? candidate : std::optional(SessionEvent::errored);
    }
    // The error has left the bottom lines, so a new one will be told again.
    firedErrored = false;
    if (prompt) {
        // Idle looks never clear this flag, so a prompt is told once until the agent works again.
        // It takes precedence over a finish found in the same look.
        const bool alreadyWaiting = std::exchange(firedWaiting, true);
        return alreadyWaiting ? candidate : std::optional(SessionEvent::waitingForInput);
    }
    return candidate;
}

} // namespace korvane
