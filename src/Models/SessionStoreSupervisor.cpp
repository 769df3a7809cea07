// The manual supervisor: passes over hand-picked terminals on a schedule,
// one terminal after another, each asking the model about a terminal whose
// screen changed or stayed idle.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"
#include "Services/Text.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace korvane {

namespace {

constexpr int kSupervisedScreenLines = 60;

} // namespace

// What one pass works on: the supervisor it began with, the generation it
// captured and the ids listed when it began.
struct SessionStore::SupervisorPass {
    QPointer<Supervisor> supervisor;
    quint64 generation = 0;
    QList<QUuid> ids;
    qsizetype next = 0;
};

Supervisor &SessionStore::createSupervisor(const QString &goal, const SupervisorSchedule &schedule) {
    if (supervisor_ != nullptr) {
        // No pass of the old one may run on into the new one.
        stopSupervisor();
    }
    Supervisor *previous = std::exchange(supervisor_, new Supervisor(goal, schedule, this));
    connect(supervisor_, &Supervisor::changed, this, &SessionStore::changed);
    if (previous != nullptr) {
        previous->disconnect(this);
        previous->deleteLater();
    }
    emit supervisorChanged();
    emit changed();
    return *supervisor_;
}

bool SessionStore::isAttached(const QUuid &id) const {
    return supervisor_ != nullptr && supervisor_->terminal(id).has_value();
}

void SessionStore::toggleAttach(const TerminalViewModel &terminal) {
    if (supervisor_ == nullptr) {
        return;
    }
    QList<SupervisedTerminal> entries = supervisor_->terminals();
    const auto listed = std::find_if(entries.begin(), entries.end(),
                                     [&](const SupervisedTerminal &entry) { return entry.id == terminal.id(); });
    if (listed != entries.end()) {
        entries.erase(listed);
    } else {
        entries.append(SupervisedTerminal::attached(terminal.id(), terminal.title()));
    }
    supervisor_->setTerminals(entries);
}

void SessionStore::startSupervisor() {
    Supervisor *supervisor = supervisor_;
    // A goal of only line breaks would be an empty goal too.
    if (supervisor == nullptr || supervisor->isRunning() || text::trimmedWhitespace(supervisor->goal()).isEmpty() ||
        supervisor->terminals().isEmpty()) {
        return;
    }
    // A stop of autonomous mode cancelled these runners; this is new work.
    for (const SupervisedTerminal &entry : supervisor->terminals()) {
        if (TerminalViewModel *terminal = sessionWithID(entry.id)) {
            terminal->goalEngine().claude()->clearCancellation();
        }
    }
    supervisor->setRunning(true);
    supervisor->setComplete(false);
    supervisor->setSummary(QStringLiteral("Supervising ") + QString::number(supervisor->terminals().size()) +
                           QStringLiteral(" terminal(s)\u2026"));
    supervisor->setPassCount(0);
    scheduleSupervisorTick();
}

void SessionStore::stopSupervisor() {
    supervisorTimer_.reset();
    if (supervisor_ != nullptr) {
        supervisor_->setRunning(false);
        supervisor_->setNextRunAt({});
        // The judgement in flight ends now, and a decision already on its
        // way back types nothing.
        for (const SupervisedTerminal &entry : supervisor_->terminals()) {
            if (TerminalViewModel *terminal = sessionWithID(entry.id)) {
                terminal->goalEngine().cancelCalls();
                terminal->cancelScheduledTyping();
            }
        }
    }
    ++supervisorGeneration_;
    supervisorRunning_ = false;
}

void SessionStore::scheduleSupervisorTick() {
    supervisorTimer_.reset();
    Supervisor *supervisor = supervisor_;
    if (supervisor == nullptr || !supervisor->isRunning()) {
        return;
    }
    const double delay = supervisor->schedule().delaySeconds();
    supervisor->setNextRunAt(now().addMSecs(std::llround(delay * 1000)));
    const quint64 timer = ++supervisorTimersArmed_;
    supervisorTimer_ = timer;
    QPointer<SessionStore> self(this);
    scheduler_->runAfter(delay, [self, timer] {
        if (self && self->supervisorTimer_ == timer) {
            self->supervisorTimer_.reset();
            self->runSupervisorPass();
        }
    });
    if (supervisor->passCount() == 0) {
        // The first pass, at once; a stop and start before it runs queues a
        // second one, which then finds the first has begun.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (supervisor_ != nullptr && supervisor_->passCount() == 0) {
                    runSupervisorPass();
                }
            },
            Qt::QueuedConnection);
    }
}

void SessionStore::runSupervisorPass() {
    Supervisor *supervisor = supervisor_;
    if (supervisor == nullptr || !supervisor->isRunning() || supervisorRunning_) {
        return;
    }
    supervisorRunning_ = true;
    auto pass = std::make_shared<SupervisorPass>();
    pass->supervisor = supervisor;
    pass->generation = supervisorGeneration_;
    for (const SupervisedTerminal &entry : supervisor->terminals()) {
        pass->ids.append(entry.id);
    }
    supervisor->setPassCount(supervisor->passCount() + 1);
    continueSupervisorPass(pass);
}

void SessionStore::continueSupervisorPass(const std::shared_ptr<SupervisorPass> &pass) {
    Supervisor &supervisor = *pass->supervisor;
    while (pass->next < pass->ids.size()) {
        const QUuid id = pass->ids.at(pass->next++);
        const std::optional<SupervisedTerminal> entry = supervisor.terminal(id);
        TerminalViewModel *terminal = sessionWithID(id);
        if (!supervisor.isRunning() || !entry || terminal == nullptr) {
            continue;
        }
        const QString screen = terminal->bridge().visibleText(kSupervisedScreenLines);
        // The tool's error is no work to judge: the row says it, and the
        // terminal gets at most one nudge for it.
        if (!entry->complete && terminal->answerToolError()) {
            supervisor.updateTerminal(id, [&](SupervisedTerminal &listed) {
                listed.summary = terminal->liveActivity().headline;
                listed.lastSeenText = screen;
                listed.idleCycles = 0;
            });
            continue;
        }
        const bool unchanged = screen == entry->lastSeenText;
        const int idleCycles = unchanged ? entry->idleCycles + 1 : 0;
        if (!entry->complete && (!unchanged || idleCycles > 1)) {
            // The supervision step itself types a correction it allows, and
            // only while an agent holds the terminal at that moment.
            terminal->superviseOnce(supervisor.goal(), unchanged, QString())
                .then(this, [this, pass, id, screen](const std::optional<SupervisionDecision> &decision) {
                    takeSupervisionDecision(pass, id, screen, decision);
                });
            return;
        }
        supervisor.updateTerminal(id, [&](SupervisedTerminal &listed) {
            listed.lastSeenText = screen;
            listed.idleCycles = idleCycles;
        });
    }
    finishSupervisorPass(supervisor);
}

void SessionStore::takeSupervisionDecision(const std::shared_ptr<SupervisorPass> &pass, const QUuid &id,
                                           const QString &screen, const std::optional<SupervisionDecision> &decision) {
    // After a stop, and a start that may have followed it, the state is no
    // longer this pass's own: not even the in-flight flag.
    if (pass->generation != supervisorGeneration_) {
        return;
    }
    if (pass->supervisor.isNull() || pass->supervisor != supervisor_ || !supervisor_->isRunning()) {
        supervisorRunning_ = false;
        return;
    }
    // A terminal detached or closed meanwhile has no entry for the decision:
    // it is dropped, and the pass goes on.
    supervisor_->updateTerminal(id, [&](SupervisedTerminal &entry) {
        entry.lastSeenText = screen;
        entry.idleCycles = 0;
        if (decision) {
            entry.progress = decision->progress;
            entry.summary = decision->summary;
            entry.complete = decision->complete;
            entry.lastReasoning = decision->intervention.isEmpty() ? decision->summary : decision->intervention;
        }
    });
    continueSupervisorPass(pass);
}

void SessionStore::finishSupervisorPass(Supervisor &supervisor) {
    QList<SupervisedTerminal> entries = supervisor.terminals();
    double total = 0;
    for (const SupervisedTerminal &entry : std::as_const(entries)) {
        total += entry.progress;
    }
    supervisor.setOverallProgress(entries.isEmpty() ? 0 : total / double(entries.size()));
    const bool allComplete = !entries.isEmpty() && std::all_of(entries.cbegin(), entries.cend(),
                                                               [](const SupervisedTerminal &e) { return e.complete; });
    if (allComplete) {
        supervisor.setComplete(true);
        supervisor.setSummary(QStringLiteral("All terminals complete \u2713"));
        if (supervisor.schedule().kind == SupervisorSchedule::Kind::recurring) {
            // Checked again at the next interval.
            for (SupervisedTerminal &entry : entries) {
                entry.complete = false;
            }
            supervisor.setTerminals(entries);
            scheduleSupervisorTick();
        } else {
            stopSupervisor();
        }
    } else {
        supervisor.setSummary(QStringLiteral("Pass ") + QString::number(supervisor.passCount()) +
                              QStringLiteral(" \u00B7 ") + QString::number(supervisor.overallPercent()) +
                              QStringLiteral("% overall"));
        scheduleSupervisorTick();
    }
    supervisorRunning_ = false;
}

} // namespace korvane
