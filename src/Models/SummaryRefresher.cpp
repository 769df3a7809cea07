/*
 * Decides on each activity tick whether to ask for a new summary, and stores the reply once its
 * future finishes. update does the gating and calls start, whose watcher passes the reply to
 * finish; finish records a summary or the time of a failure, and isDue reads both on later ticks.
 * A non-null watcher_ is what marks a call in flight.
 */
#include "Models/SummaryRefresher.h"

#include "Services/WorkerActivity.h"

#include <QFutureWatcher>

namespace korvane {

namespace {

bool olderThanMaxAge(const QDateTime &since, const QDateTime &now) {
    // An age of exactly 20000 ms already counts as old.
    return since.msecsTo(now) >= qint64(SummaryRefresher::kMaxAgeSeconds * 1000);
}

} // namespace

SummaryRefresher::SummaryRefresher(Clock clock, Request request, QObject *parent)
    : QObject(parent), clock_(std::move(clock)), request_(std::move(request)) {}

SummaryRefresher::~SummaryRefresher() = default;

bool SummaryRefresher::isWorking(const WorkerActivity &activity) {
    return activity.isThinking || activity.isWorkflow || !activity.actions.isEmpty();
}

void SummaryRefresher::update(const WorkerActivity &activity) {
    if (!isWorking(activity)) {
        heldUntilIdle_ = false;
        clear();
        return;
    }
    if (heldUntilIdle_ || computing() || !isDue(clock_())) {
        return;
    }
    const Shown shown{activity.actions, activity.headline, activity.contextPercent};
    if (summarized_ == shown) {
        return;
    }
    // Recorded before the outcome is known: after a failure the same shown state is not asked
    // about again until it changes or clear forgets it.
    summarized_ = shown;
    start();
}

void SummaryRefresher::clear() {
    // Lets the same shown state start a new call after an idle spell. lastFailureAt_ is kept, so
    // going idle does not shorten the wait after a failure.
    summarized_.reset();
    setSummary(CachedSummary::empty());
}

void SummaryRefresher::holdUntilIdle() {
    heldUntilIdle_ = true;
}

bool SummaryRefresher::isDue(const QDateTime &now) const {
    if (summary_.computedAt && !olderThanMaxAge(*summary_.computedAt, now)) {
        return false;
    }
    return !lastFailureAt_ || olderThanMaxAge(*lastFailureAt_, now);
}

void SummaryRefresher::start() {
    // The watcher belongs to this object: a refresher destroyed while its
    // call runs takes the pending reply with it.
    watcher_ = std::make_unique<QFutureWatcher<std::optional<QString>>>();
    auto *watcher = watcher_.get();
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // A cancelled future can finish without a result; that is treated as a failed call.
        const std::optional<QString> reply =
            watcher->future().resultCount() > 0 ? watcher->future().result() : std::nullopt;
        finish(reply);
    });
    // Set only after connecting, so that a future that is already complete cannot finish unheard.
    watcher->setFuture(request_());
}

void SummaryRefresher::finish(const std::optional<QString> &reply) {
    // Released after this turn: we are inside one of its signals.
    watcher_.release()->deleteLater();
    if (!reply || reply->isEmpty()) {
        // The previous summary stays in place; only the wait starts over.
        lastFailureAt_ = clock_();
        return;
    }
    lastFailureAt_.reset();
    setSummary(CachedSummary{*reply, clock_()});
}

void SummaryRefresher::setSummary(const CachedSummary &summary) {
    if (summary_ != summary) {
        summary_ = summary;
        emit summaryChanged();
    }
}

} // namespace korvane
