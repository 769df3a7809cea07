// The figures of the status sheet, worked out from the run, the hub and the
// call log: the countdown and counts of the strip, the call metrics, the
// model allocation and the order of the terminal rows.
#include "Views/SupervisorSheet.h"

#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {

QString SupervisorSheet::compactTokens(qint64 count) {
    if (count <= 999) {
        return QString::number(count);
    }
    // One decimal of the double, rounded as the C library rounds it; the
    // unit changes only at a million, so 999,950 reads 1000.0k.
    if (count >= 1'000'000) {
        return QString::number(double(count) / 1'000'000.0, 'f', 1) + u'M';
    }
    return QString::number(double(count) / 1'000.0, 'f', 1) + u'k';
}

QString SupervisorSheet::costText(double dollars) {
    if (!std::isfinite(dollars)) {
        dollars = 0;
    }
    return u'$' + QString::number(dollars, 'f', 2);
}

QString SupervisorSheet::terminalsText(int count) {
    return QStringLiteral("controlling ") + QString::number(count) + QStringLiteral(" terminal") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QString SupervisorSheet::remainingText(const QDateTime &endsAt, const QDateTime &now) {
    double seconds = 0;
    if (endsAt.isValid() && now.isValid()) {
        seconds = std::max(0.0, double(now.msecsTo(endsAt)) / 1000.0);
    }
    return AFKMode::formatRemaining(seconds);
}

int SupervisorSheet::termCount(const AFKMode &afk) {
    return int(std::max<qsizetype>({afk.attachedSessionIDs().size(), afk.terminalStates().size(), 1}));
}

int SupervisorSheet::doneCount(const AFKMode &afk) {
    const QHash<QUuid, AFKMode::TerminalAFKState> states = afk.terminalStates();
    return int(std::count_if(states.cbegin(), states.cend(), [](const auto &state) { return state.complete; }));
}

int SupervisorSheet::blockedCount(const AFKMode &afk) {
    const QHash<QUuid, AFKMode::TerminalAFKState> states = afk.terminalStates();
    return int(
        std::count_if(states.cbegin(), states.cend(), [](const auto &state) { return state.blocker.has_value(); }));
}

QList<AllocationRow> SupervisorSheet::allocationRows(const QList<AllocationSource> &sessions,
                                                     const QSet<QUuid> &attached) {
    struct Group {
        QString model;
        QString role;
        QStringList terms;
    };
    QHash<QString, Group> groups;
    QStringList keys;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const AllocationSource &session = sessions[i];
        if (!attached.contains(session.id) || !session.model) {
            continue;
        }
        const QString role = session.role.value_or(QStringLiteral("general"));
        // Grouped by the joined text, as the rows are told apart by it.
        const QString key = *session.model + u'|' + role;
        auto group = groups.find(key);
        if (group == groups.end()) {
            group = groups.insert(key, Group{*session.model, role, {}});
            keys.append(key);
        }
        group->terms.append(u'T' + QString::number(i + 1));
    }
    QList<AllocationRow> rows;
    rows.reserve(keys.size());
    for (const QString &key : std::as_const(keys)) {
        const Group &group = groups[key];
        rows.append({group.model, group.role, group.terms.join(QStringLiteral(", "))});
    }
    return rows;
}

QList<SupervisorSheet::StateEntry>
SupervisorSheet::orderedStates(const QList<QUuid> &positions, const QHash<QUuid, AFKMode::TerminalAFKState> &states) {
    QHash<QUuid, qsizetype> firstIndex;
    // From the end, so that the first occurrence of an id is the one kept.
    for (qsizetype i = positions.size() - 1; i >= 0; --i) {
        firstIndex.insert(positions[i], i);
    }
    struct Keyed {
        qsizetype index;
        QList<uint> title; // code points of the composed title
        StateEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(states.size()));
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        keyed.push_back({firstIndex.value(it.key(), std::numeric_limits<qsizetype>::max()),
                         it->title.normalized(QString::NormalizationForm_C).toUcs4(),
                         {it.key(), it.value()}});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.index != b.index) {
            return a.index < b.index;
        }
        if (a.index != std::numeric_limits<qsizetype>::max()) {
            return false; // one terminal, one index: never two states
        }
        return std::lexicographical_compare(a.title.cbegin(), a.title.cend(), b.title.cbegin(), b.title.cend());
    });
    QList<StateEntry> ordered;
    ordered.reserve(qsizetype(keyed.size()));
    for (Keyed &entry : keyed) {
        ordered.append(std::move(entry.entry));
    }
    return ordered;
}

QList<AllocationRow> SupervisorSheet::allocationRows() const {
    QList<AllocationSource> sources;
    sources.reserve(store_.sessions().size());
    for (const TerminalViewModel *session : store_.sessions()) {
        sources.append({session->id(), session->runningModelLabel(), session->runningRole()});
    }
    return allocationRows(sources, store_.afk().attachedSessionIDs());
}

QList<SupervisorSheet::StateEntry> SupervisorSheet::orderedStates() const {
    QList<QUuid> positions;
    positions.reserve(store_.sessions().size());
    for (const TerminalViewModel *session : store_.sessions()) {
        positions.append(session->id());
    }
    return orderedStates(positions, store_.afk().terminalStates());
}

} // namespace korvane
