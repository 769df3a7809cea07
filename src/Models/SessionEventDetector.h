#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace korvane {

struct WorkerActivity;

// A moment in the life of the agent running in a terminal that is worth
// telling the user about.
enum class SessionEvent {
    finished,        // it worked and has now been idle for two observations
    waitingForInput, // it is idle and the screen asks the user something
    errored,         // the screen shows an error of the agent or its service
};

// Turns the session's periodic observations (the activity parsed from the
// screen, and the screen text) into events, each kind once per episode: a
// prompt or an error that stays on screen for minutes is reported once.
struct SessionEventDetector {
    bool wasWorking = false;     // seen working since the last `finished`
    std::int64_t idleStreak = 0; // consecutive observations without work
    bool firedFinished = false;  // `finished` already told for this idle stretch
    bool firedWaiting = false;   // `waitingForInput` already told since the last work
    bool firedErrored = false;   // `errored` already told for the error on screen

    bool operator==(const SessionEventDetector &) const = default;

    // One observation of the agent's activity parsed from the screen and of
    // the screen text; yields at most one event. The agent works while it
    // thinks, runs a workflow or shows tool steps. A newly shown error
    // outranks the other two, which are then not reported later for that
    // episode.
    std::optional<SessionEvent> observe(const WorkerActivity &activity, QStringView buffer);

    // Whether another look at the same screen would change nothing: this
    // state is `before` after one, up to an idle streak past what counts.
    bool settledSince(const SessionEventDetector &before) const;

    // Whether the last 12 non-empty lines of the screen show an error.
    static bool looksLikeError(QStringView screen);
    // Whether the last 12 non-empty lines of the screen ask the user something.
    static bool looksLikePrompt(QStringView screen);

private:
    std::optional<SessionEvent> observeWorking(QStringView buffer);
    std::optional<SessionEvent> observeIdle(QStringView buffer);
};

} // namespace korvane
