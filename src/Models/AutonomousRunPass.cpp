// One pass of the autonomous run over its attached terminals: who is judged,
// the judgements in parallel, their decisions folded into the terminals'
// states, the claims graded, one extra worker, the hand-offs, and the run's
// status line; with the context each terminal gets of the others.
#include "Models/AutonomousRun.h"

#include "Models/TerminalBridge.h"
#include "Services/Text.h"

#include <QPointer>

namespace korvane {

namespace {

// A peer's recent output is cut down in three steps: up to 40 lines of its screen are asked for,
// the last 6 non-blank ones are kept, and the joined text is held to its last 320 characters.
constexpr int kPeerScreenLines = 40;
constexpr int kSnippetChars = 320;
constexpr int kSnippetPieces = 6;
constexpr int kGoalHeaderChars = 300;
constexpr int kPeerFieldChars = 120;

const QString kEllipsisMark = QStringLiteral("\u2026");

} // namespace

// What one pass keeps while it runs.
struct AutonomousRun::AFKPassRun {
    int pass = 0;
    // The value of afkGeneration_ when the pass began. Replies and grading come back later, and
    // comparing this with the current value tells them whether their run is still the one going
    // on.
    int generation = 0;
    // In the hub's session order, fixed for the pass; the numbering base of
    // the peer contexts and of hand-off targets.
    QList<QPointer<TerminalViewModel>> vms;
    // Filled completely before the first judgement is asked for, because its size is the number of
    // replies the pass waits for.
    QList<QUuid> ready;
    QList<PassJudgement> results; // in finishing order
    // Judged with no agent holding the terminal: no model was asked.
    QSet<QUuid> agentless;
    int done = 0;
    int blocked = 0;
};

// Picks the terminals to judge and asks for the judgements, then returns while those are pending.
// The last reply goes on to foldJudgements, and from there to finishAFKPass, possibly after
// grading. afkRunning_ stays set along that whole path, so a call made meanwhile does nothing.
void AutonomousRun::runAFKPass() {
    if (!mode().isRunning() || afkRunning_) {
        return;
    }
    afkRunning_ = true;
    auto run = std::make_shared<AFKPassRun>();
    run->generation = afkGeneration_;
    const QSet<QUuid> attached = mode().attachedSessionIDs();
    QList<TerminalViewModel *> vms;
    // Walks the hub's sessions and not the attached set, since a QSet has no dependable order and
    // the T numbers given to the terminals come from their position in this list.
    for (TerminalViewModel *session : std::as_const(host_->sessions())) {
        if (attached.contains(session->id())) {
            vms.append(session);
            run->vms.append(session);
        }
    }
    if (vms.isEmpty()) {
        stopAFK(QStringLiteral("Sessions closed"));
        afkRunning_ = false;
        return;
    }
    // Counted even when every terminal is then skipped, so the number shown can rise without a
    // judgement.
    mode().setPassCount(mode().passCount() + 1);
    run->pass = mode().passCount();

    const QDateTime at = host_->now();
    // A working copy: the changes made through the iterators below reach the mode only with
    // setTerminalStates after both loops. busySkipCounts_, by contrast, is changed in place.
    QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
    QList<TerminalViewModel *> ready;
    for (TerminalViewModel *terminal : std::as_const(vms)) {
        const QUuid id = terminal->id();
        const auto state = states.find(id);
        // The checks run in a fixed order and the first that applies skips the terminal for this
        // pass. A terminal without a state row is skipped just the same; there is only no row to
        // write the reason on.
        if (userTypedRecently(*terminal, at)) {
            if (state != states.end()) {
                state->progress = QStringLiteral("Waiting: you're typing\u2026");
            }
            continue;
        }
        // Nothing is judged before the kick-off's brief was taken, nor while
        // the app's own text stands unsent in the agent's box: that screen
        // would read as an idle agent.
        if (terminal->kickoffPending() || terminal->ownTextUnsent()) {
            if (state != states.end()) {
                state->progress = terminal->kickoffPending()
                                      ? QStringLiteral("Waiting for the agent to take its brief")
                                      : QStringLiteral("Waiting for the agent to take the last text");
            }
            continue;
        }
        const QString confirmationWait = QString::fromLatin1(kConfirmationWaitBlocker);
        if (terminal->showsOpenConfirmation()) {
            if (state != states.end()) {
                state->blocker = confirmationWait;
            }
            continue;
        }
        // The question is gone: the row no longer says so, and the terminal
        // is judged again from this pass on.
        if (state != states.end() && state->blocker == confirmationWait && !terminal->waitingOnConfirmation()) {
            // Only the confirmation text is cleared here. A blocker with any other wording came
            // from elsewhere and stays until a judgement replaces it.
            state->blocker.reset();
        }
        // An error screen is no progress to judge: the row shows the tool's
        // words, and a turn that ended on it needs its user unless the one
        // nudge gets the agent going again.
        if (const std::optional<AgentToolError> error = terminal->answerToolError()) {
            if (state != states.end()) {
                state->progress = terminal->liveActivity().headline;
                // While the tool is retrying by itself the row shows the error as progress only;
                // otherwise the same headline becomes the blocker as well.
                state->blocker = error->retrying ? std::nullopt : std::optional(state->progress);
            }
            busySkipCounts_.insert(id, 0);
            continue;
        }
        const int skipped = busySkipCounts_.value(id, 0);
        // A busy agent is passed over at most kMaxBusySkips times in a row. With a limit of 2,
        // counts 0 and 1 skip it, and the third pass finds 2 and judges it although it still looks
        // busy; the count then starts again at 0.
        if (agentLooksBusy(terminal->liveActivity()) && skipped < kMaxBusySkips) {
            busySkipCounts_.insert(id, skipped + 1);
            if (state != states.end()) {
                const QString headline = text::trimmedWhitespace(terminal->liveActivity().headline);
                state->progress = headline.isEmpty() ? QStringLiteral("Working\u2026") : headline;
            }
            continue;
        }
        busySkipCounts_.insert(id, 0);
        ready.append(terminal);
        run->ready.append(id);
        if (!terminal->agentHoldsTerminal()) {
            run->agentless.insert(id);
        }
    }
    QHash<QUuid, QString> goals;
    QHash<QUuid, bool> busyNow;
    for (TerminalViewModel *terminal : std::as_const(ready)) {
        const auto state = states.find(terminal->id());
        // The terminal's own instruction wins; the run's overall instruction stands in when the
        // terminal has no row.
        goals.insert(terminal->id(), state != states.end() ? state->instruction : mode().instruction());
        busyNow.insert(terminal->id(), agentLooksBusy(terminal->liveActivity()));
        if (state != states.end()) {
            state->supervising = true;
        }
    }
    mode().setTerminalStates(states);
    // Built once for all attached terminals, skipped ones included, so a judged terminal also
    // hears of peers that are typing, busy or waiting.
    const QHash<QUuid, QString> peers = peerContexts(mode().instruction(), vms, goals, states);

    // With nobody to judge no reply would ever carry the pass on, so it is folded here with empty
    // results; that still updates the status and schedules the next tick.
    if (ready.isEmpty()) {
        foldJudgements(run);
        return;
    }
    for (TerminalViewModel *terminal : std::as_const(ready)) {
        const QUuid id = terminal->id();
        terminal->superviseOnce(goals.value(id, mode().instruction()), !busyNow.value(id, false), peers.value(id))
            .then(this, [this, run, id](const std::optional<SupervisionDecision> &decision) {
                run->results.append({id, decision});
                // A reply without a decision is counted too. With three ready terminals the first
                // two replies only get stored and the third starts the fold, whatever order they
                // finish in.
                if (run->results.size() == run->ready.size()) {
                    foldJudgements(run);
                }
            });
    }
}

void AutonomousRun::leaveAFKPass(const AFKPassRun &run) {
    // After a stop (and perhaps a new start) the flag is the new run's.
    if (afkGeneration_ == run.generation) {
        // Cleared by a pass of an older run, the flag would let a second pass start beside the one
        // the new run has going.
        afkRunning_ = false;
    }
}

void AutonomousRun::foldJudgements(const std::shared_ptr<AFKPassRun> &run) {
    // Read afresh, since the rows may have changed while the judgements were under way.
    QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
    for (const QUuid &id : std::as_const(run->ready)) {
        if (const auto state = states.find(id); state != states.end()) {
            // Done before the check of the generation, so that rows do not stay marked as being
            // judged when the run was stopped in between.
            state->supervising = false;
        }
    }
    mode().setTerminalStates(states);
    if (!runStillIs(run->generation)) {
        leaveAFKPass(*run);
        return;
    }

    QList<CompletionClaim> claims;
    for (const PassJudgement &judged : std::as_const(run->results)) {
        const QUuid &id = judged.sourceID;
        AFKMode::TerminalAFKState state;
        if (const auto found = states.constFind(id); found != states.constEnd()) {
            state = *found;
        } else {
            const TerminalViewModel *open = host_->sessionWithID(id);
            state.title = open ? open->title() : QStringLiteral("Terminal");
        }
        // No decision changes only the progress text and the blocker; completion and test results
        // from earlier passes are kept.
        if (!judged.decision) {
            state.progress = run->agentless.contains(id) ? QStringLiteral("Agent not running")
                                                         : QStringLiteral("(brain unavailable)");
            state.blocker.reset();
        } else {
            const SupervisionDecision &decision = *judged.decision;
            // A decision of "complete" is only a claim: state.complete is not set here, and the
            // claim goes to grading first. A terminal already complete makes no new claim, and one
            // closed meanwhile is left out.
            if (decision.complete && !state.complete) {
                for (const QPointer<TerminalViewModel> &terminal : std::as_const(run->vms)) {
                    if (terminal && terminal->id() == id) {
                        claims.append({id, terminal});
                    }
                }
            }
            state.blocker = blockerText(decision);
            // A decision that names no tests leaves the earlier list standing; one that does
            // replaces it whole.
            if (!decision.tests.isEmpty()) {
                state.tests.clear();
                for (const SupervisionDecision::TestCheck &check : decision.tests) {
                    state.tests.append({check.name, check.passed});
                }
            }
            state.progress = decision.summary;
            if (state.blocker) {
                ++run->blocked;
            }
        }
        if (state.complete) {
            ++run->done;
        }
        state.lastPass = run->pass;
        states.insert(id, state);
    }
    // Stored before the grading starts, because the continuation below reads the states from the
    // mode again instead of using this copy.
    mode().setTerminalStates(states);

    if (claims.isEmpty()) {
        finishAFKPass(run);
        return;
    }
    gradeCompletionClaims(claims, run->generation).then(this, [this, run] {
        if (!runStillIs(run->generation)) {
            leaveAFKPass(*run);
            return;
        }
        const QHash<QUuid, AFKMode::TerminalAFKState> graded = mode().terminalStates();
        // The count from the fold was taken before the claims were graded, so it is dropped and
        // taken again over the attached terminals.
        run->done = 0;
        for (const QUuid &id : mode().attachedSessionIDs()) {
            if (graded.value(id).complete) {
                ++run->done;
            }
        }
        finishAFKPass(run);
    });
}

void AutonomousRun::finishAFKPass(const std::shared_ptr<AFKPassRun> &run) {
    // At most one extra worker a pass: the first request, in finishing order.
    for (const PassJudgement &judged : std::as_const(run->results)) {
        if (judged.decision && !judged.decision->spawn.isEmpty()) {
            if (mode().attachedSessionIDs().size() < kMaxAttachedTerminals) {
                spawnParallelTerminal(judged.decision->spawn);
            }
            // The first request uses up the pass's turn even when the terminal limit leaves no
            // room for it; later requests are not tried in its place.
            break;
        }
    }
    QList<TerminalViewModel *> vms;
    for (const QPointer<TerminalViewModel> &terminal : std::as_const(run->vms)) {
        // A closed terminal stays in the list as a null pointer. If T2 of three has closed, T3
        // keeps index 2 and hand-offs addressed by number still reach the right one.
        vms.append(terminal.data());
    }
    applyHandoffs(run->results, vms, run->pass);

    // Read after the spawn and the hand-offs, so the status and the completion check below see
    // what those changed.
    const QSet<QUuid> attached = mode().attachedSessionIDs();
    const QHash<QUuid, AFKMode::TerminalAFKState> states = mode().terminalStates();
    const QString head = QStringLiteral("Pass ") + QString::number(run->pass) + QStringLiteral(" \u00b7 ");
    if (attached.size() == 1) {
        const auto only = states.constFind(*attached.begin());
        mode().setStatus(head + (only != states.constEnd() ? only->progress : kEllipsisMark));
    } else {
        // Gives, for example, "Pass 4 · 3 terminals · 1 done · 1 blocked"; the blocked part is
        // left out at zero.
        QString status = head + QString::number(attached.size()) + QStringLiteral(" terminals \u00b7 ") +
                         QString::number(run->done) + QStringLiteral(" done");
        if (run->blocked > 0) {
            status += QStringLiteral(" \u00b7 ") + QString::number(run->blocked) + QStringLiteral(" blocked");
        }
        mode().setStatus(status);
    }

    bool everyoneCompleted = !attached.isEmpty();
    for (const QUuid &id : attached) {
        if (states.value(id).complete) {
            // Completion is remembered across passes. If A completes in pass 3 and is working
            // again when B completes in pass 5, both still count and the finished app is launched.
            everCompletedSessionIDs_.insert(id);
        }
        everyoneCompleted = everyoneCompleted && everCompletedSessionIDs_.contains(id);
    }
    if (everyoneCompleted && !didLaunchFinishedApp_) {
        didLaunchFinishedApp_ = true;
        launchFinishedApp();
    }
    // Sent while afkRunning_ is still set, so a directly connected slot that calls runAFKPass is
    // turned away.
    emit passFinished();
    scheduleAFKTick(false);
    afkRunning_ = false;
}

// --- what each terminal is told of the others ---

QHash<QUuid, QString> AutonomousRun::peerContexts(const QString &overallGoal, const QList<TerminalViewModel *> &vms,
                                                  const QHash<QUuid, QString> &instructions,
                                                  const QHash<QUuid, AFKMode::TerminalAFKState> &states) {
    // A lone terminal has no peers: the map stays empty and its judgement gets an empty context.
    QHash<QUuid, QString> contexts;
    if (vms.size() < 2) {
        return contexts;
    }
    // Each screen is read once and shared by index with vms; four terminals take four reads, not
    // one for each of the twelve pairs.
    QStringList snippets;
    for (const TerminalViewModel *terminal : vms) {
        snippets.append(recentOutputSnippet(terminal->bridge().visibleText(kPeerScreenLines), kSnippetChars));
    }
    const QString header = text::trimmedWhitespace(overallGoal).isEmpty()
                               ? QString()
                               : QStringLiteral("Overall session goal: ") +
                                     text::prefixCharacters(overallGoal, kGoalHeaderChars) + QStringLiteral("\n\n");
    const auto shown = [](const QString &value, const QString &whenEmpty) {
        const QString trimmed = text::trimmedWhitespace(value);
        return trimmed.isEmpty() ? whenEmpty : text::prefixCharacters(trimmed, kPeerFieldChars);
    };
    for (qsizetype i = 0; i < vms.size(); ++i) {
        const TerminalViewModel *self = vms.at(i);
        QStringList lines;
        for (qsizetype j = 0; j < vms.size(); ++j) {
            const TerminalViewModel *peer = vms.at(j);
            if (peer->id() == self->id()) {
                continue;
            }
            const auto state = states.constFind(peer->id());
            const bool hasState = state != states.constEnd();
            // The goals passed in cover just the terminals judged in this pass; for the others the
            // task comes from their row.
            const QString task = instructions.contains(peer->id()) ? instructions.value(peer->id())
                                 : hasState                        ? state->instruction
                                                                   : QString();
            QStringList tags;
            if (hasState && state->complete) {
                tags.append(QStringLiteral("done"));
            }
            if (hasState && state->blocker) {
                tags.append(QStringLiteral("blocked"));
            }
            // The number is the place in the full list, with the terminal itself skipped but not
            // closed up: T2 of three is told of T1 and T3.
            QString line = QStringLiteral("\u2022 [T") + QString::number(j + 1) + QStringLiteral("] ") + peer->title() +
                           QStringLiteral(": task=\"") + shown(task, QStringLiteral("(no specific task)")) +
                           QStringLiteral("\" \u00b7 status=\"") +
                           shown(hasState ? state->progress : kEllipsisMark, kEllipsisMark) + u'"';
            if (!tags.isEmpty()) {
                line += QStringLiteral(" \u00b7 ") + tags.join(QStringLiteral(", "));
            }
            if (!snippets.at(j).isEmpty()) {
                line += QStringLiteral("\n    recent output: ") + snippets.at(j);
            }
            lines.append(line);
        }
        contexts.insert(self->id(), header + QStringLiteral("This is terminal T") + QString::number(i + 1) +
                                        QStringLiteral(" (") + self->title() +
                                        QStringLiteral("). The other terminals:\n") + lines.join(u'\n'));
    }
    return contexts;
}

// Squeezes a screen into one line, keeping its end, where the newest output stands. Of eight
// non-blank lines the first two are dropped; with six or fewer all stay.
QString AutonomousRun::recentOutputSnippet(const QString &screen, int maxChars) {
    QStringList pieces;
    for (const QString &piece : screen.split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = text::trimmedSpacesAndTabs(piece);
        if (!trimmed.isEmpty()) {
            pieces.append(trimmed);
        }
    }
    // One left-to-right pass: four spaces become two.
    QString snippet = pieces.mid(std::max<qsizetype>(0, pieces.size() - kSnippetPieces))
                          .join(QStringLiteral(" \u23ce "))
                          .replace(QStringLiteral("  "), QStringLiteral(" "));
    if (text::characterCount(snippet) > maxChars) {
        // The mark comes on top of the limit, so a cut snippet is maxChars plus one character
        // long.
        return kEllipsisMark + text::suffixCharacters(snippet, maxChars);
    }
    return snippet;
}

std::optional<QString> AutonomousRun::blockerText(const SupervisionDecision &decision) {
    if (decision.complete) {
        return std::nullopt;
    }
    const QString lower = decision.summary.toLower();
    // Matched as parts of words in lower case, so "Blocked", "needs" and "failing" all count. The
    // whole summary is returned, which makes blocker and progress show the same text.
    for (const char *word : {"block", "need", "waiting", "stuck", "fail"}) {
        if (lower.contains(QLatin1String(word))) {
            return decision.summary;
        }
    }
    return std::nullopt;
}

} // namespace korvane
