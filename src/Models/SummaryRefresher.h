#pragma once

#include "Models/CachedSummary.h"
#include "Services/WorkerActivity.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

template <typename T>
class QFutureWatcher;

namespace korvane {

// Keeps a session's model-written summary fresh while its agent works: at
// most one model call at a time, a new one only when the summary is at least
// `kMaxAgeSeconds` old and what the agent shows it is doing (its steps,
// headline and context) changed since the last call, not merely its spinner
// or counters; and, after a call that gave nothing, none for the same time
// again, so a failing tool is not run on every activity tick. The
// summary lives only while the agent works: an idle tick clears it. A reply
// that arrives after the agent went idle is still stored; the next idle tick
// clears it again. Main thread only.
class SummaryRefresher : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Asks the model for a summary of the session's screen now; nothing or
    // an empty text when that failed. The future may complete on any thread.
    using Request = std::function<QFuture<std::optional<QString>>()>;

    static constexpr double kMaxAgeSeconds = 20.0;

    SummaryRefresher(Clock clock, Request request, QObject *parent = nullptr);
    ~SummaryRefresher() override;

    const CachedSummary &summary() const { return summary_; }
    // A model call is in flight.
    bool computing() const { return watcher_ != nullptr; }

    // One activity tick.
    void update(const WorkerActivity &activity);
    // Forgets the summary; a call in flight still stores its reply.
    void clear();
    // Starts no call until the agent is next seen idle: what it works on
    // now was given to it by a run that was stopped, and a stop ends the
    // model calls made for that work. Its next piece of work is summarized
    // again.
    void holdUntilIdle();

    // Whether an agent with this activity is at work: thinking, running a
    // workflow or showing tool steps.
    static bool isWorking(const WorkerActivity &activity);

signals:
    void summaryChanged();

private:
    bool isDue(const QDateTime &now) const;
    void start();
    void finish(const std::optional<QString> &reply);
    void setSummary(const CachedSummary &summary);

    Clock clock_;
    Request request_;
    CachedSummary summary_;
    std::optional<QDateTime> lastFailureAt_;
    // What the agent showed when the last call was made.
    struct Shown {
        QList<ActivityAction> actions;
        QString headline;
        std::optional<int> contextPercent;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> summarized_;
    bool heldUntilIdle_ = false;
    std::unique_ptr<QFutureWatcher<std::optional<QString>>> watcher_;
};

} // namespace korvane
