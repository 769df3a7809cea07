/*
 * Keeps a log of model calls, newest first, and lifetime totals per feature that are stored in the
 * preferences. begin() and finish() prepare their data on the calling thread and queue the change
 * to the thread this object lives on; no lock guards the log, so the other methods that touch it
 * belong on that thread. A result whose call is not in the log is parked, and insert() joins the
 * two if the call arrives. Lifetime totals grow when a result meets its call, and trimming or
 * clearing the log leaves them as they are.
 */
#include "Services/BrainConsole.h"

#include "Services/CharacterSpans.h"
#include "Services/Preferences.h"
#include "Services/SaturatingAdd.h"
#include "Services/SearchFolding.h"
#include "Services/Text.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

std::optional<qint64> integerValue(const QJsonValue &value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // toInteger falls back to its default for a fractional or out-of-range
    // number; two different defaults tell that apart from a real value.
    const qint64 value0 = value.toInteger(0);
    // For 2.5 the two reads give 0 and 1, so the value is refused; for 7 both give 7.
    if (value0 != value.toInteger(1)) {
        return std::nullopt;
    }
    return value0;
}

// All or nothing: one feature with a missing or mistyped number discards the whole stored value,
// and loadLifetime() then starts from empty totals.
std::optional<LifetimeUsage> decodeLifetime(const QJsonValue &stored) {
    if (!stored.isObject()) {
        return std::nullopt;
    }
    const QJsonValue features = stored.toObject().value(QStringLiteral("byFeature"));
    if (!features.isObject()) {
        return std::nullopt;
    }
    LifetimeUsage totals;
    const QJsonObject byFeature = features.toObject();
    for (auto it = byFeature.begin(); it != byFeature.end(); ++it) {
        if (!it.value().isObject()) {
            return std::nullopt;
        }
        const QJsonObject entry = it.value().toObject();
        const std::optional<qint64> calls = integerValue(entry.value(QStringLiteral("calls")));
        const std::optional<qint64> tokens = integerValue(entry.value(QStringLiteral("totalTokens")));
        const QJsonValue cost = entry.value(QStringLiteral("costUSD"));
        if (!calls || !tokens || !cost.isDouble()) {
            return std::nullopt;
        }
        totals.byFeature[it.key()] = LifetimeUsage::Entry{*calls, *tokens, cost.toDouble()};
    }
    return totals;
}

} // namespace

qint64 BrainUsage::totalTokens() const {
    return saturatingAdd(saturatingAdd(inputTokens, outputTokens), saturatingAdd(cacheReadTokens, cacheCreationTokens));
}

qint64 LifetimeUsage::totalCalls() const {
    qint64 sum = 0;
    for (const auto &[feature, entry] : byFeature) {
        sum = saturatingAdd(sum, entry.calls);
    }
    return sum;
}

qint64 LifetimeUsage::totalTokens() const {
    qint64 sum = 0;
    for (const auto &[feature, entry] : byFeature) {
        sum = saturatingAdd(sum, entry.totalTokens);
    }
    return sum;
}

double LifetimeUsage::totalCost() const {
    double sum = 0;
    for (const auto &[feature, entry] : byFeature) {
        sum += entry.costUSD;
    }
    return sum;
}

// Repairs totals read from storage, where any number may stand. An entry with -3 calls, 120 tokens
// and a cost of -0.5 becomes 0 calls, 120 tokens and 0; an entry whose name is blank is dropped.
LifetimeUsage LifetimeUsage::sanitized() const {
    LifetimeUsage clean;
    for (const auto &[feature, entry] : byFeature) {
        const QString label = text::trimmedWhitespace(feature);
        if (label.isEmpty()) {
            continue;
        }
        Entry repaired = entry;
        repaired.calls = std::max<qint64>(0, repaired.calls);
        repaired.totalTokens = std::max<qint64>(0, repaired.totalTokens);
        if (!std::isfinite(repaired.costUSD) || repaired.costUSD < 0) {
            repaired.costUSD = 0;
        }
        clean.byFeature[label] = repaired;
    }
    return clean;
}

BrainConsole &BrainConsole::shared() {
    // Created on first use and never deleted, so no destructor runs for it at exit.
    static BrainConsole *const instance = [] {
        auto *console = new BrainConsole(Preferences::shared());
        // Changes are applied through queued calls, which run on the thread
        // the log lives on: that has to be the main thread.
        if (QCoreApplication *app = QCoreApplication::instance(); app && console->thread() != app->thread()) {
            // An object can only be moved away by the thread it lives on. That holds here because
            // this thread has just created it.
            console->moveToThread(app->thread());
        }
        return console;
    }();
    return *instance;
}

BrainConsole::BrainConsole(Preferences &preferences, std::function<QUuid()> makeID, QObject *parent)
    : QObject(parent), preferences_(preferences), makeID_(std::move(makeID)), lifetime_(loadLifetime(preferences)) {}

// Returns the id before the call is in the log; the entry appears once the owning thread handles
// the queued insert.
QUuid BrainConsole::begin(const QString &feature, const QString &prompt, std::optional<qint32> pid,
                          const QDateTime &at) {
    BrainCall call;
    call.id = makeID_();
    call.feature = feature;
    call.prompt = prompt;
    // Folded here, on the caller's thread, so that a long prompt does not hold up the thread that
    // owns the log.
    call.promptForSearch = text::foldedForSearch(prompt);
    call.startedAt = at;
    call.pid = pid;
    QMetaObject::invokeMethod(
        this, [this, call] { insert(call); }, Qt::QueuedConnection);
    return call.id;
}

void BrainConsole::finish(const QUuid &id, const std::optional<QString> &reply, bool ok,
                          const std::optional<BrainUsage> &usage, const QDateTime &at) {
    std::optional<QString> replyForSearch;
    if (reply) {
        replyForSearch = text::foldedForSearch(*reply);
    }
    Result result{reply, replyForSearch, ok, usage, at};
    QMetaObject::invokeMethod(
        this, [this, id, result] { complete(id, result); }, Qt::QueuedConnection);
}

void BrainConsole::insert(const BrainCall &call) {
    calls_.prepend(call);
    if (calls_.size() > kMaxCalls) {
        // The newest call is at the front, so this cuts off the oldest ones, even those still
        // running.
        calls_.resize(kMaxCalls);
    }
    emit callsChanged();
    updateRunningCount();
    if (const auto parked = pendingCompletions_.constFind(call.id); parked != pendingCompletions_.constEnd()) {
        // Copied before the erase, which ends the life of the parked entry.
        const Result result = parked->result;
        pendingCompletions_.erase(parked);
        complete(call.id, result);
    }
    // Runs last, so that a result parked for this very call has been used before any are dropped.
    pruneParkedResults();
}

void BrainConsole::complete(const QUuid &id, const Result &result) {
    const auto found = std::find_if(calls_.begin(), calls_.end(), [&](const BrainCall &call) { return call.id == id; });
    if (found == calls_.end()) {
        // The id may belong to a call not inserted yet or to one already trimmed or cleared; these
        // look the same here. The arrival number lets pruneParkedResults() find the oldest.
        pendingCompletions_.insert(id, ParkedResult{result, arrivals_++});
        return;
    }
    // Only the first result counts; a second one for the same id would add to the lifetime totals
    // again.
    if (found->status != BrainCall::Status::Running) {
        return;
    }
    found->reply = result.reply;
    found->replyForSearch = result.replyForSearch;
    found->duration.reset();
    if (found->startedAt.isValid() && result.end.isValid()) {
        const double seconds = static_cast<double>(found->startedAt.msecsTo(result.end)) / 1000.0;
        // A clock set back between start and end gives a negative span, and the duration then
        // stays unset. A span of 2500 ms is kept as 2.5.
        if (std::isfinite(seconds) && seconds >= 0) {
            found->duration = seconds;
        }
    }
    found->status = result.ok ? BrainCall::Status::Ok : BrainCall::Status::Failed;
    found->usage = result.usage;
    // Copied because a slot connected to callsChanged() may change the log, after which the
    // iterator must not be used.
    const QString feature = found->feature;
    emit callsChanged();
    updateRunningCount();
    // Failed calls are counted as well, with whatever usage they reported.
    lifetime_ = accruing(lifetime_, feature, result.usage);
    saveLifetime(lifetime_, preferences_);
    emit lifetimeChanged();
}

// Recounts from the log instead of stepping a counter up and down, so trimming and clearing cannot
// make it drift. The signal goes out only when the number changes.
void BrainConsole::updateRunningCount() {
    const qint64 running = std::count_if(calls_.cbegin(), calls_.cend(), [](const BrainCall &call) {
        return call.status == BrainCall::Status::Running;
    });
    if (running != runningCount_) {
        runningCount_ = running;
        emit runningCountChanged();
    }
}

void BrainConsole::pruneParkedResults() {
    if (pendingCompletions_.size() <= kMaxParkedResults) {
        return;
    }
    // The results parked longest ago go first.
    QList<std::pair<quint64, QUuid>> byArrival;
    byArrival.reserve(pendingCompletions_.size());
    for (auto it = pendingCompletions_.cbegin(); it != pendingCompletions_.cend(); ++it) {
        byArrival.append({it->arrival, it.key()});
    }
    // Pairs sort by arrival number first. With two results over the limit, the two lowest numbers
    // are removed.
    std::sort(byArrival.begin(), byArrival.end());
    const qsizetype excess = pendingCompletions_.size() - kMaxParkedResults;
    for (qsizetype i = 0; i < excess; ++i) {
        pendingCompletions_.remove(byArrival[i].second);
    }
}

// Covers only the calls still in the log, unlike the lifetime totals, and skips calls without
// usage.
double BrainConsole::totalCost() const {
    double sum = 0;
    for (const BrainCall &call : calls_) {
        if (call.usage) {
            sum += call.usage->costUSD;
        }
    }
    return sum;
}

qint64 BrainConsole::totalTokens() const {
    qint64 sum = 0;
    for (const BrainCall &call : calls_) {
        if (call.usage) {
            sum = saturatingAdd(sum, call.usage->totalTokens());
        }
    }
    return sum;
}

void BrainConsole::resetLifetime() {
    lifetime_ = LifetimeUsage{};
    saveLifetime(lifetime_, preferences_);
    emit lifetimeChanged();
}

void BrainConsole::clearCalls() {
    // Parked results go too, so none of them can complete a call inserted later.
    pendingCompletions_.clear();
    if (!calls_.isEmpty()) {
        calls_.clear();
        emit callsChanged();
    }
    updateRunningCount();
}

// Gives the first line that holds more than spaces and tabs, trimmed: "\n  \n Fix it \nmore" gives
// "Fix it". The ellipsis is added only when the line was cut, on top of the characters kept. Text
// with no such line gives an empty string.
QString BrainConsole::firstLine(const QString &text, qsizetype max) {
    qsizetype begin = 0;
    while (begin <= text.size()) {
        qsizetype end = begin;
        while (end < text.size() && !text::isLineBreak(text[end])) {
            ++end;
        }
        const QStringView line = text::trimmedSpacesAndTabs(QStringView(text).sliced(begin, end - begin));
        if (!line.isEmpty()) {
            const QStringView kept = text::firstCharacters(line, max);
            return kept.size() < line.size() ? kept.toString() + QStringLiteral("\u2026") : line.toString();
        }
        // Steps over the line break. At the end of the text this goes one past its size, which
        // ends the loop.
        begin = end + 1;
    }
    return QString();
}

LifetimeUsage BrainConsole::loadLifetime(const Preferences &preferences) {
    const std::optional<QJsonValue> stored = preferences.jsonValue(kLifetimeKey);
    if (!stored) {
        return {};
    }
    const std::optional<LifetimeUsage> decoded = decodeLifetime(*stored);
    return decoded ? decoded->sanitized() : LifetimeUsage{};
}

void BrainConsole::saveLifetime(const LifetimeUsage &totals, Preferences &preferences) {
    QJsonObject byFeature;
    for (const auto &[feature, entry] : totals.byFeature) {
        // JSON has no spelling for these; the stored value stays as it was.
        if (!std::isfinite(entry.costUSD)) {
            return;
        }
        byFeature.insert(feature, QJsonObject{
                                      {QStringLiteral("calls"), QJsonValue(entry.calls)},
                                      {QStringLiteral("totalTokens"), QJsonValue(entry.totalTokens)},
                                      {QStringLiteral("costUSD"), entry.costUSD},
                                  });
    }
    preferences.setJson(kLifetimeKey, QJsonObject{{QStringLiteral("byFeature"), byFeature}});
}

// Works on a copy and leaves its argument alone. From 4 calls and 100 tokens, a result with 30
// tokens gives 5 and 130; one without usage gives 5 and 100.
LifetimeUsage BrainConsole::accruing(const LifetimeUsage &totals, const QString &feature,
                                     const std::optional<BrainUsage> &usage) {
    LifetimeUsage next = totals;
    // The first call of a feature creates its entry here.
    LifetimeUsage::Entry &entry = next.byFeature[feature];
    entry.calls = saturatingAdd(entry.calls, 1);
    if (usage) {
        entry.totalTokens = saturatingAdd(entry.totalTokens, usage->totalTokens());
        entry.costUSD += usage->costUSD;
    }
    return next;
}

} // namespace korvane
