// The hub's side of the web dashboard: the answers to the dashboard's
// requests, and the presence and brain-status messages pushed to it.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/BrainConsole.h"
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

// Bounds the activity list of one status message; the calls are taken from the front of the
// console's list.
constexpr qsizetype kActivityLimit = 12;
constexpr qsizetype kHeadlineLimit = 90;

// Failed leaves the switch through break and shares the return after it, so a status outside the
// listed values also reads as "failed".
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
    // A missing reply counts as an empty one. Trimming makes a first line of only spaces count as
    // empty too, so the prompt is shown instead of a blank headline.
    const QString reply =
        text::trimmedWhitespace(BrainConsole::firstLine(call.reply.value_or(QString()), kHeadlineLimit));
    return reply.isEmpty() ? BrainConsole::firstLine(call.prompt, kHeadlineLimit) : reply;
}

// The start time goes out as milliseconds since the Unix epoch, so it carries no time zone of this
// computer.
QJsonObject activityObject(const BrainCall &call) {
    return {{"feature", call.feature},
            {"headline", headline(call)},
            {"state", callState(call.status)},
            {"startedAt", call.startedAt.toMSecsSinceEpoch()}};
}

// The dashboard's view of one supervised terminal. The keys "model", "blocker" and "tests" are
// left out when there is nothing to tell, so a reader must treat them as optional.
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

// Meant to run once per hub: a second call would add a second connection and a second timer, and
// the first timer would go on firing with no member pointing to it.
void SessionStore::installRemoteControl() {
    // The connector may outlive a request's hub only in theory; the answer
    // then says so instead of reaching a dead hub.
    remote_->onControlAction = [hub = QPointer<SessionStore>(this)](const ControlAction &action) {
        if (!hub) {
            return ControlResult::reject(QStringLiteral("Orvik closed before the request was handled."));
        }
        return hub->handleRemoteControlAction(action);
    };
    // Queued, so the hub's own signal goes out from the event loop and not in the middle of the
    // connector's work.
    connect(remote_, &RemoteConnector::changed, this, &SessionStore::changed, Qt::QueuedConnection);
    presenceTimer_ = new QTimer(this);
    presenceTimer_->setInterval(kPresenceIntervalMs);
    connect(presenceTimer_, &QTimer::timeout, this, &SessionStore::pushStatusToDashboard);
    // The first push comes one full interval after this call, not at once.
    presenceTimer_->start();
}

// Turns one dashboard request into an accept or a reject with a text for the user. Every listed
// kind returns inside the switch, so the reject at the end answers only a kind that has no case.
RemoteConnector::ControlResult SessionStore::handleRemoteControlAction(const ControlAction &action) {
    switch (action.kind) {
    case ControlAction::Kind::instruct: {
        if (!afk_->isRunning()) {
            return ControlResult::reject(QStringLiteral("There is no running task to steer."));
        }
        afk_->setInstruction(action.text);
        // This is a local copy. The edits below reach the run only through setTerminalStates(),
        // which must come before the push because the push reads the states again.
        QHash<QUuid, AFKMode::TerminalAFKState> states = afk_->terminalStates();
        for (const QUuid &id : afk_->attachedSessionIDs()) {
            // An attached session may have no state yet; it is skipped here rather than given an
            // entry made up of defaults.
            if (const auto found = states.find(id); found != states.end()) {
                found->instruction = action.text;
            }
        }
        afk_->setTerminalStates(states);
        pushBrainStatusToWeb();
        return ControlResult::accept(QStringLiteral("The brain received the new instruction."));
    }
    case ControlAction::Kind::requestStatus:
        pushPresenceToWeb();
        pushBrainStatusToWeb();
        return ControlResult::accept(QStringLiteral("Status refreshed."));
    case ControlAction::Kind::spawnTerminal:
        if (!afk_->isRunning()) {
            return ControlResult::reject(QStringLiteral("Start a task before adding a terminal."));
        }
        // Tested before the spawn, so a task already at the limit is refused and nothing is
        // opened.
        if (afk_->attachedSessionIDs().size() >= kMaxAttachedTerminals) {
            return ControlResult::reject(QStringLiteral("This task already uses the maximum of four terminals."));
        }
        spawnParallelTerminal(action.text);
        pushBrainStatusToWeb();
        return ControlResult::accept(QStringLiteral("A new supervised terminal is starting."));
    case ControlAction::Kind::startTask:
        // The tools are looked for again first, so even a refused request
        // leaves the hub with what is installed now.
        setDetections(cliManager_.detectAll());
        // beginPlannedProject() returns silently while another project is prepared or clarified,
        // and opens a setup request on this computer when no tool is installed. These tests come
        // first so that the dashboard gets a reason instead of an acceptance.
        if (afk_->isRunning()) {
            return ControlResult::reject(QStringLiteral("A task is already running."));
        }
        if (projectPrep_) {
            return ControlResult::reject(QStringLiteral("Orvik is already preparing a task."));
        }
        if (projectClarify_) {
            return ControlResult::reject(
                QStringLiteral("Finish or cancel the task details open on this computer first."));
        }
        if (installedProviders().isEmpty()) {
            return ControlResult::reject(
                QStringLiteral("Install an AI agent in Orvik before starting a task from the web."));
        }
        // Nobody at the dashboard can answer clarifying questions.
        beginPlannedProject(action.text, true);
        // Sent after the start, so the phase is read from the state that the start has left
        // behind.
        pushPresenceToWeb();
        return ControlResult::accept(QStringLiteral("Task accepted. Orvik is preparing the plan and terminals."));
    }
    return ControlResult::reject(QStringLiteral("Orvik is not ready to handle web controls."));
}

void SessionStore::pushStatusToDashboard() {
    pushPresenceToWeb();
    pushBrainStatusToWeb();
}

// Tells the dashboard what the hub is doing. Nothing is sent or kept for later unless the
// connector has joined.
void SessionStore::pushPresenceToWeb() {
    if (remote_->state().kind != RemoteConnector::State::Kind::joined) {
        return;
    }
    // Title and folder are read straight from this session, so the hub must have an active one by
    // the time the timer fires.
    const TerminalViewModel *current = active();
    QString phase = QStringLiteral("idle");
    // Preparing wins over running: with the questions open during a run, the phase is "preparing"
    // while "afkRunning" is still true.
    if (projectPrep_ || projectClarify_) {
        phase = QStringLiteral("preparing");
    } else if (afk_->isRunning()) {
        phase = QStringLiteral("running");
    }
    // The folder the shell really works in: the dashboard cannot see the
    // screen, and a folder a program printed is not where the terminal is.
    remote_->broadcast({{"type", "presence"},
                        {"terminalCount", qint64(sessions_.size())},
                        {"activeTitle", current->title()},
                        {"cwd", current->shellFolder()},
                        {"afkRunning", afk_->isRunning()},
                        {"provider", provider_.name},
                        {"taskPhase", phase}});
}

void SessionStore::pushBrainStatusToWeb() {
    // Emitted before the connection test, so listeners in the program hear of every push even when
    // no dashboard has joined.
    emit brainStatusPushRequested();
    if (remote_->state().kind != RemoteConnector::State::Kind::joined) {
        return;
    }
    const QSet<QUuid> attached = afk_->attachedSessionIDs();
    const QHash<QUuid, AFKMode::TerminalAFKState> states = afk_->terminalStates();
    QJsonArray terminals;
    qint64 terminalTokens = 0;
    // Walking the hub's list instead of the attached set gives the terminals a steady order, which
    // a hash-based set does not. A session needs both the attachment and a state to be listed.
    for (const TerminalViewModel *session : std::as_const(sessions_)) {
        const auto state = states.constFind(session->id());
        if (!attached.contains(session->id()) || state == states.cend()) {
            continue;
        }
        terminals.append(terminalObject(*session, *state));
        terminalTokens += session->liveActivity().tokenEstimate;
    }

    const BrainConsole &console = BrainConsole::shared();
    QJsonArray activity;
    // mid() returns what there is when the console holds fewer calls than the limit.
    for (const BrainCall &call : console.calls().mid(0, kActivityLimit)) {
        activity.append(activityObject(call));
    }
    // The console's count is preferred and the terminals' estimates are only a fallback; the two
    // are not added. With 0 in the console and terminals at 1200 and 300 the message says 1500,
    // but with 40 in the console it says 40.
    const qint64 consoleTokens = console.totalTokens();
    // JSON has no form for infinity or NaN, so such a cost is sent as 0.0, and so is a negative
    // one.
    const double cost = console.totalCost();
    QJsonObject status{{"type", "brain_status"},
                       {"status", afk_->status()},
                       {"isRunning", afk_->isRunning()},
                       {"pass", afk_->passCount()},
                       {"terminals", terminals},
                       {"tokens", consoleTokens >= 1 ? consoleTokens : terminalTokens},
                       {"costUSD", cost > 0 && std::isfinite(cost) ? cost : 0.0},
                       {"costIsApprox", true},
                       {"invokes", console.lifetime().totalCalls()},
                       {"runningCalls", console.runningCount()},
                       {"activity", activity}};
    // A blank summary leaves the key out instead of sending an empty text.
    const QString summary = text::trimmedWhitespace(afk_->peekSummary());
    if (!summary.isEmpty()) {
        status.insert(QStringLiteral("summary"), summary);
    }
    remote_->broadcast(status);
}

} // namespace korvane
