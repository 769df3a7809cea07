// Per-feature rollups of the model-call log and its two CSV exports.
#include "Services/BrainConsole.h"

#include "Services/SaturatingAdd.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Plain decimal, fixed point with a full stop: the same text in every locale.
QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// Integer division drops the remainder, so 10 tokens over 4 calls give 2. With no calls the
// average is 0 instead of a division by zero.
qint64 averageTokens(qint64 tokens, qint64 calls) {
    return calls < 1 ? 0 : tokens / calls;
}

// Divides by the timed calls, not by all calls, so calls without a usable duration do not pull the
// average down: durations of 2 and 4 seconds among three calls give 3, not 2.
double averageSeconds(double duration, qint64 timedCalls) {
    return timedCalls < 1 ? 0 : duration / static_cast<double>(timedCalls);
}

// The label must already be a valid CSV field, since it is joined as it stands. The order of the
// values has to match the header line in usageCSV.
QString usageLine(const QString &label, const BrainConsole::AgentRollup &rollup) {
    return QStringList{
        label,
        QString::number(rollup.calls),
        QString::number(rollup.failures),
        QString::number(rollup.totalTokens),
        QString::number(averageTokens(rollup.totalTokens, rollup.calls)),
        fixed(averageSeconds(rollup.totalDuration, rollup.timedCalls), 2),
        fixed(rollup.costUSD, 4),
    }
        .join(u',');
}

QString lifetimeLine(const QString &label, qint64 calls, qint64 tokens, double cost) {
    return QStringList{
        label,          QString::number(calls), QString::number(tokens), QString::number(averageTokens(tokens, calls)),
        fixed(cost, 4),
    }
        .join(u',');
}

const QString kTotalLabel = QStringLiteral("TOTAL");

} // namespace

// Groups the calls in a map keyed by the exact feature label, then copies the groups out and sorts
// them by cost.
QList<BrainConsole::AgentRollup> BrainConsole::rollups(const QList<BrainCall> &calls) {
    std::map<QString, AgentRollup> byFeature;
    for (const BrainCall &call : calls) {
        AgentRollup &rollup = byFeature[call.feature];
        rollup.feature = call.feature;
        rollup.calls += 1;
        // A call without usage still counts in `calls`, so it lowers the average: one call of 100
        // tokens and one without usage average 50.
        if (call.usage) {
            rollup.totalTokens = saturatingAdd(rollup.totalTokens, call.usage->totalTokens());
            rollup.costUSD += call.usage->costUSD;
            rollup.inputTokens = saturatingAdd(rollup.inputTokens, call.usage->inputTokens);
            rollup.outputTokens = saturatingAdd(rollup.outputTokens, call.usage->outputTokens);
            rollup.cacheReadTokens = saturatingAdd(rollup.cacheReadTokens, call.usage->cacheReadTokens);
            rollup.cacheCreationTokens = saturatingAdd(rollup.cacheCreationTokens, call.usage->cacheCreationTokens);
        }
        if (call.status == BrainCall::Status::Running) {
            rollup.running += 1;
        } else if (call.status == BrainCall::Status::Failed) {
            rollup.failures += 1;
        }
        // A single infinite or NaN duration would spoil the whole sum, so such values are left out
        // together with zero and negative ones.
        if (call.duration && std::isfinite(*call.duration) && *call.duration > 0) {
            rollup.timedCalls += 1;
            rollup.totalDuration += *call.duration;
        }
    }
    QList<AgentRollup> result;
    result.reserve(static_cast<qsizetype>(byFeature.size()));
    for (auto &[feature, rollup] : byFeature) {
        result.append(rollup);
    }
    // The map hands the rollups over in label order, and the stable sort keeps that order among
    // equal costs: a at 0.5, b at 0.9 and c at 0.5 come out as b, a, c.
    std::stable_sort(result.begin(), result.end(),
                     [](const AgentRollup &a, const AgentRollup &b) { return a.costUSD > b.costUSD; });
    return result;
}

QString BrainConsole::csvField(const QString &text) {
    const bool needsQuotes = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!needsQuotes) {
        return text;
    }
    QString escaped = text;
    // The inner quotes are doubled before the outer ones are added, or the outer ones would be
    // doubled too. The text a"b,c becomes "a""b,c".
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

QString BrainConsole::usageCSV(const QList<BrainCall> &calls) {
    QStringList lines{QStringLiteral("feature,calls,failures,total_tokens,avg_tokens,avg_secs,cost_usd")};
    // Gathers sums only; usageLine works out the averages of the total row from them. Features
    // with 1 and 3 calls of 100 tokens each in total give 200 / 4 = 50, not the mean of their own
    // averages.
    AgentRollup total;
    for (const AgentRollup &rollup : rollups(calls)) {
        lines.append(usageLine(csvField(rollup.feature), rollup));
        total.calls = saturatingAdd(total.calls, rollup.calls);
        total.failures = saturatingAdd(total.failures, rollup.failures);
        total.totalTokens = saturatingAdd(total.totalTokens, rollup.totalTokens);
        total.totalDuration += rollup.totalDuration;
        total.timedCalls = saturatingAdd(total.timedCalls, rollup.timedCalls);
        total.costUSD += rollup.costUSD;
    }
    // Added for an empty list as well, which then yields the header and a row of zeros.
    lines.append(usageLine(kTotalLabel, total));
    return lines.join(u'\n');
}

QString BrainConsole::lifetimeCSV(const LifetimeUsage &totals) {
    // A map cannot be reordered by cost, so its entries are copied to a list first; equal costs
    // stay in label order.
    QList<std::pair<QString, LifetimeUsage::Entry>> entries(totals.byFeature.begin(), totals.byFeature.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.second.costUSD > b.second.costUSD; });
    QStringList lines{QStringLiteral("feature,calls,total_tokens,avg_tokens,cost_usd")};
    for (const auto &[feature, entry] : entries) {
        lines.append(lifetimeLine(csvField(feature), entry.calls, entry.totalTokens, entry.costUSD));
    }
    lines.append(lifetimeLine(kTotalLabel, totals.totalCalls(), totals.totalTokens(), totals.totalCost()));
    return lines.join(u'\n');
}

} // namespace korvane
