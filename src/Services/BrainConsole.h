#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>

namespace korvane {

class Preferences;

// The tokens and cost one model call reported. The cost is always the figure
// the agent tool reported, never computed from prices.
struct BrainUsage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 cacheReadTokens = 0;
    qint64 cacheCreationTokens = 0;
    double costUSD = 0;

    qint64 totalTokens() const;

    friend bool operator==(const BrainUsage &, const BrainUsage &) = default;
};

// One logged model call.
struct BrainCall {
    enum class Status { Running, Ok, Failed };

    QUuid id;
    QString feature;
    // The whole prompt, never cut.
    QString prompt;
    std::optional<QString> reply;
    QDateTime startedAt;
    // Seconds; absent while running or when the clock went backwards.
    std::optional<double> duration;
    std::optional<qint32> pid;
    Status status = Status::Running;
    std::optional<BrainUsage> usage;
    // The prompt and the reply folded for search (text::foldedForSearch),
    // made once when the call is logged and when it finishes, off the main
    // thread, so that searching the log does not fold long texts again on
    // every keystroke. Absent on a call made elsewhere; a search then folds
    // the text itself.
    std::optional<QString> promptForSearch;
    std::optional<QString> replyForSearch;

    friend bool operator==(const BrainCall &, const BrainCall &) = default;
};

// All-time figures per feature, kept across restarts.
struct LifetimeUsage {
    struct Entry {
        // Completed calls, successful and failed alike.
        qint64 calls = 0;
        qint64 totalTokens = 0;
        double costUSD = 0;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    std::map<QString, Entry> byFeature;

    qint64 totalCalls() const;
    qint64 totalTokens() const;
    double totalCost() const;

    // Blank labels dropped, labels trimmed, negative counts and negative or
    // non-finite costs set to 0.
    LifetimeUsage sanitized() const;

    friend bool operator==(const LifetimeUsage &, const LifetimeUsage &) = default;
};

// The one process-wide log of model calls: the newest 200 calls with their
// prompts, replies, timing, status and usage, and all-time totals per feature
// kept in the preferences.
//
// The headless runner calls begin() and finish() from its worker threads;
// both return at once and the change is applied on the main thread. Because
// the two travel separately, a result can arrive before its call: it is
// parked and applied when the call is inserted. Everything else happens on
// the main thread.
class BrainConsole : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 runningCount READ runningCount NOTIFY runningCountChanged)

public:
    static constexpr qsizetype kMaxCalls = 200;
    static constexpr qsizetype kMaxParkedResults = 64;
    static inline const QString kLifetimeKey = QStringLiteral("korvane.brain.lifetimeUsage");

    // The figures of one feature over a list of calls.
    struct AgentRollup {
        QString feature;
        qint64 calls = 0;
        qint64 totalTokens = 0;
        double costUSD = 0;
        qint64 failures = 0;
        qint64 running = 0;
        // Seconds, over the calls with a positive duration.
        double totalDuration = 0;
        qint64 timedCalls = 0;
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        qint64 cacheReadTokens = 0;
        qint64 cacheCreationTokens = 0;

        friend bool operator==(const AgentRollup &, const AgentRollup &) = default;
    };

    // Created on first use, on whichever thread asks, and kept on the main
    // thread until the process ends.
    static BrainConsole &shared();

    // A separate log over `preferences`, living on the calling thread; tests
    // may also choose the call ids.
    explicit BrainConsole(Preferences &preferences, std::function<QUuid()> makeID = &QUuid::createUuid,
                          QObject *parent = nullptr);

    // Newest first.
    const QList<BrainCall> &calls() const { return calls_; }
    qint64 runningCount() const { return runningCount_; }
    const LifetimeUsage &lifetime() const { return lifetime_; }

    // Any thread. Registers a running call and returns its id at once; the
    // call shows in calls() once the main thread has run.
    QUuid begin(const QString &feature, const QString &prompt, std::optional<qint32> pid, const QDateTime &at);
    // Any thread. Reports a call's result; the first result applied wins.
    void finish(const QUuid &id, const std::optional<QString> &reply, bool ok, const std::optional<BrainUsage> &usage,
                const QDateTime &at);

    // Over the calls in memory only.
    double totalCost() const;
    qint64 totalTokens() const;

    void resetLifetime();
    // Empties the list and drops parked results; the all-time totals stay.
    void clearCalls();

    // The first non-blank line, cut to `max` characters plus "…".
    static QString firstLine(const QString &text, qsizetype max);

    static LifetimeUsage loadLifetime(const Preferences &preferences);
    static void saveLifetime(const LifetimeUsage &totals, Preferences &preferences);
    // The totals with one more call of `feature` counted.
    static LifetimeUsage accruing(const LifetimeUsage &totals, const QString &feature,
                                  const std::optional<BrainUsage> &usage);

    // One rollup per feature, highest cost first.
    static QList<AgentRollup> rollups(const QList<BrainCall> &calls);
    static QString csvField(const QString &text);
    // "feature,calls,failures,total_tokens,avg_tokens,avg_secs,cost_usd"
    static QString usageCSV(const QList<BrainCall> &calls);
    // "feature,calls,total_tokens,avg_tokens,cost_usd"
    static QString lifetimeCSV(const LifetimeUsage &totals);

signals:
    void callsChanged();
    void runningCountChanged();
    void lifetimeChanged();

private:
    struct Result {
        std::optional<QString> reply;
        std::optional<QString> replyForSearch;
        bool ok = false;
        std::optional<BrainUsage> usage;
        QDateTime end;
    };
    struct ParkedResult {
        Result result;
        quint64 arrival = 0;
    };

    void insert(const BrainCall &call);
    void complete(const QUuid &id, const Result &result);
    void updateRunningCount();
    void pruneParkedResults();

    Preferences &preferences_;
    const std::function<QUuid()> makeID_;
    QList<BrainCall> calls_;
    qint64 runningCount_ = 0;
    QHash<QUuid, ParkedResult> pendingCompletions_;
    quint64 arrivals_ = 0;
    LifetimeUsage lifetime_;
};

} // namespace korvane
