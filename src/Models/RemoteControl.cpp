// The web dashboard's side of remote control: the answers to the
// dashboard's requests, and the presence and brain-status messages pushed to
// it.
#include "Models/RemoteControl.h"

#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/BrainConsole.h"
#include "Services/DashboardEndpoint.h"
#include "Services/JsonSupport.h"
#include "Services/Text.h"

#include <QJsonArray>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace korvane {

namespace {

using ControlAction = RemoteConnector::ControlAction;
using ControlResult = RemoteConnector::ControlResult;

// Both limits bound the size of a brain-status message: how many calls it lists, and the length
// allowed for each headline.
constexpr qsizetype kActivityLimit = 12;
constexpr qsizetype kHeadlineLimit = 90;

// Failed shares the final return, so a status without a case of its own also reads as "failed".
QString callState(BrainCall::Status status) {
    switch (status) {
    case BrainCall::Status::Running:
        return QStringLiteral("running");
    case BrainCall::Status::Ok:
        return QStringLiteral("ok");
    case BrainCall::Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}

// The reply's first line, or the prompt's when the reply has none.
QString headline(const BrainCall &call) {
    // A call without a reply counts as having an empty one, and a first line of white space is
    // trimmed to nothing; both fall through to the prompt.
    const QString reply =
        text::trimmedWhitespace(BrainConsole::firstLine(call.reply.value_or(QString()), kHeadlineLimit));
    return reply.isEmpty() ? BrainConsole::firstLine(call.prompt, kHeadlineLimit) : reply;
}

// The start time goes out as milliseconds since the Unix epoch, not seconds.
QJsonObject activityObject(const BrainCall &call) {
    return {{"feature", call.feature},
            {"headline", headline(call)},
            {"state", callState(call.status)},
            {"startedAt", call.startedAt.toMSecsSinceEpoch()}};
}

// Model, blocker and tests are left out when there is nothing to report, so the receiver must take
// a missing key as "none" and not expect null or an empty array.
QJsonObject terminalObject(const TerminalViewModel &session, const AFKMode::TerminalAFKState &state) {
    QJsonObject terminal{{"id", json::uuidText(session.id())}, {"title", state.title},
                         {"progress", state.progress},         {"instruction", state.instruction},
                         {"complete", state.complete},         {"supervising", state.supervising},
                         {"lastPass", state.lastPass},         {"tokens", session.liveActivity().tokenEstimate}};
    if (const std::optional<QString> model = session.runningModelLabel()) {
        terminal.insert(QStringLiteral("model"), *model);
    }
    if (state.blocker) {
        terminal.insert(QStringLiteral("blocker"), *state.blocker);
    }
    if (!state.tests.isEmpty()) {
        QJsonArray tests;
        for (const AFKMode::TerminalAFKState::TestLine &line : state.tests) {
            tests.append(QJsonObject{{"name", line.name}, {"passed", line.passed}});
        }
        terminal.insert(QStringLiteral("tests"), tests);
    }
    return terminal;
}

} // namespace

// The connector is a QObject child and is deleted with this object. Nothing is wired yet: requests
// and timed pushes need install().
RemoteControl::RemoteControl(SessionStore &hub, Preferences &defaults, SecretStore &secrets)
    : QObject(&hub), hub_(hub), defaults_(defaults), secrets_(secrets),
      connector_(new RemoteConnector(secrets, defaults, DashboardEndpoint::fromPreferences(defaults), {}, this)),
      config_(TelegramConfig::loadDefault()) {}

RemoteControl::~RemoteControl() {
    // The chat-bot link answers through the hub; it stops first.
    link_.reset();
}

// Meant to run once. A second call would connect the change signal again and start another timer,
// while presenceTimer_ would remember only the newer one.
void RemoteControl::install() {
    // The connector may outlive a request's hub only in theory; the answer
    // then says so instead of reaching a dead hub.
    connector_->onControlAction = [hub = QPointer<SessionStore>(&hub_)](const ControlAction &action) {
        if (!hub) {
            return ControlResult::reject(QStringLiteral("Orvik closed before the request was handled."));
        }
        return hub->handleRemoteControlAction(action);
    };
    // Queued, so connectorChanged runs from the event loop after the connector has finished the
    // work that raised the signal, and not in the middle of it.
    connect(connector_, &RemoteConnector::changed, this, &RemoteControl::connectorChanged, Qt::QueuedConnection);
    presenceTimer_ = new QTimer(this);
    presenceTimer_->setInterval(SessionStore::kPresenceIntervalMs);
    connect(presenceTimer_, &QTimer::timeout, this, &RemoteControl::pushStatus);
    presenceTimer_->start();
}

void RemoteControl::stopPresence() {
    // Deleting the timer also ends its connection. The pointer is cleared in the same step, so
    // another call deletes null, which does nothing. Pushes made in answer to requests still work.
    delete std::exchange(presenceTimer_, nullptr);
}

// Answers one dashboard request. Requests that depend on the current state are checked first and
// refused with a text for the user; an accepted one is only started here, so acceptance does not
// mean that the work is finished.
RemoteConnector::ControlResult RemoteControl::handleControlAction(const ControlAction &action) {
    AFKMode &afk = hub_.afk();
    switch (action.kind) {
    case ControlAction::Kind::instruct: {
        if (!afk.isRunning()) {
            return ControlResult::reject(QStringLiteral("There is no running task to steer."));
        }
        afk.setInstruction(action.text);
        // Works on a copy of the states and writes it back as a whole, so the edits take effect
        // only through setTerminalStates. An attached terminal without a state is skipped, and the
        // states of terminals that are not attached keep their old instruction.
        QHash<QUuid, AFKMode::TerminalAFKState> states = afk.terminalStates();
        for (const QUuid &id : afk.attachedSessionIDs()) {
            if (const auto found = states.find(id); found != states.end()) {
                found->instruction = action.text;
            }
        }
        afk.setTerminalStates(states);
        // Shows the new instruction on the dashboard now instead of at the next timer tick.
        pushBrainStatus();
        return ControlResult::accept(QStringLiteral("The brain received the new instruction."));
    }
    case ControlAction::Kind::requestStatus:
        pushPresence();
        pushBrainStatus();
        return ControlResult::accept(QStringLiteral("Status refreshed."));
    case ControlAction::Kind::spawnTerminal:
        if (!afk.isRunning()) {
            return ControlResult::reject(QStringLiteral("Start a task before adding a terminal."));
        }
        // The refusal spells the limit out as a word, so it has to change along with the constant.
        if (afk.attachedSessionIDs().size() >= AutonomousRun::kMaxAttachedTerminals) {
            return ControlResult::reject(QStringLiteral("This task already uses the maximum of four terminals."));
        }
        hub_.spawnParallelTerminal(action.text);
        pushBrainStatus();
        return ControlResult::accept(QStringLiteral("A new supervised terminal is starting."));
    case ControlAction::Kind::startTask:
        // The tools are looked for again first, so even a refused request
        // leaves the hub with what is installed now.
        hub_.detectAgentsNow();
        // The checks run from a task under way, through one being prepared, to open task details,
        // so the user hears about the furthest stage first.
        if (afk.isRunning()) {
            return ControlResult::reject(QStringLiteral("A task is already running."));
        }
        if (hub_.projectPrep()) {
            return ControlResult::reject(QStringLiteral("Orvik is already preparing a task."));
        }
        if (hub_.projectClarify()) {
            return ControlResult::reject(
                QStringLiteral("Finish or cancel the task details open on this computer first."));
        }
        // Relies on the detection at the top of this case; without it, a tool installed a moment
        // ago could be missed.
        if (hub_.installedProviders().isEmpty()) {
            return ControlResult::reject(
                QStringLiteral("Install an AI agent in Orvik before starting a task from the web."));
        }
        // Nobody at the dashboard can answer clarifying questions.
        hub_.beginPlannedProject(action.text, true);
        // Presence carries the task phase, so the dashboard need not wait for the timer to learn
        // of a change. Brain status follows with the next status push.
        pushPresence();
        return ControlResult::accept(QStringLiteral("Task accepted. Orvik is preparing the plan and terminals."));
    }
    // Reached only by a kind that has no case above.
    return ControlResult::reject(QStringLiteral("Orvik is not ready to handle web controls."));
}

// The timer's slot. Each push checks for itself that the connector has joined, so ticks before
// that send nothing.
void RemoteControl::pushStatus() {
    pushPresence();
    pushBrainStatus();
}

void RemoteControl::pushPresence() {
    if (connector_->state().kind != RemoteConnector::State::Kind::joined) {
        return;
    }
    const TerminalViewModel *current = hub_.active();
    QString phase = QStringLiteral("idle");
    // Preparation outranks a run: if both hold, the phase is "preparing" while afkRunning in the
    // same message is still true.
    if (hub_.projectPrep() || hub_.projectClarify()) {
        phase = QStringLiteral("preparing");
    } else if (hub_.afk().isRunning()) {
        phase = QStringLiteral("running");
    }
    // The folder the shell really works in: the dashboard cannot see the
    // screen, and a folder a program printed is not where the terminal is.
    connector_->broadcast({{"type", "presence"},
                           {"terminalCount", qint64(hub_.sessions().size())},
                           {"activeTitle", current->title()},
                           {"cwd", current->shellFolder()},
                           {"afkRunning", hub_.afk().isRunning()},
                           {"provider", hub_.provider().name},
                           {"taskPhase", phase}});
}

void RemoteControl::pushBrainStatus() {
    // Emitted before the joined check, so listeners hear of each request for a push even when no
    // dashboard is connected.
    emit brainStatusPushRequested();
    if (connector_->state().kind != RemoteConnector::State::Kind::joined) {
        return;
    }
    const AFKMode &afk = hub_.afk();
    const QSet<QUuid> attached = afk.attachedSessionIDs();
    const QHash<QUuid, AFKMode::TerminalAFKState> states = afk.terminalStates();
    QJsonArray terminals;
    qint64 terminalTokens = 0;
    // Follows the hub's session order, because the hash of states has none of its own. A terminal
    // is listed only if it is attached and has a state, and only listed terminals add to the token
    // sum.
    for (const TerminalViewModel *session : hub_.sessions()) {
        const auto state = states.constFind(session->id());
        if (!attached.contains(session->id()) || state == states.cend()) {
            continue;
        }
        terminals.append(terminalObject(*session, *state));
        terminalTokens += session->liveActivity().tokenEstimate;
    }

    const BrainConsole &console = BrainConsole::shared();
    QJsonArray activity;
    // Takes the first calls in the console's own order; mid() copes with a shorter list.
    for (const BrainCall &call : console.calls().mid(0, kActivityLimit)) {
        activity.append(activityObject(call));
    }
    // The console's count wins once it has one, and the terminals' estimates are only a
    // substitute. With terminals at 1200 and 800, a console total of 0 reports 2000, but a total
    // of 50 reports 50, not 2050.
    const qint64 consoleTokens = console.totalTokens();
    // JSON has no NaN or infinity, so such a cost, like a negative one, is sent as 0.
    const double cost = console.totalCost();
    QJsonObject status{{"type", "brain_status"},
                       {"status", afk.status()},
                       {"isRunning", afk.isRunning()},
                       {"pass", afk.passCount()},
                       {"terminals", terminals},
                       {"tokens", consoleTokens >= 1 ? consoleTokens : terminalTokens},
                       {"costUSD", cost > 0 && std::isfinite(cost) ? cost : 0.0},
                       {"costIsApprox", true},
                       {"invokes", console.lifetime().totalCalls()},
                       {"runningCalls", console.runningCount()},
                       {"activity", activity}};
    // A blank summary leaves the key out instead of sending empty text.
    const QString summary = text::trimmedWhitespace(afk.peekSummary());
    if (!summary.isEmpty()) {
        status.insert(QStringLiteral("summary"), summary);
    }
    connector_->broadcast(status);
}

} // namespace korvane
