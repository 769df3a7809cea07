// The preparation of a planned project: six named stages from asking the
// model for a plan to the launch, each shown with what it found, paced by
// short pauses so the user can follow them.
#include "Models/AutonomousRun.h"
#include "Models/ModelRoutingTable.h"

#include "Services/ActionScheduler.h"
#include "Services/DeviceManager.h"
#include "Services/GoalEngine.h"
#include "Services/Text.h"

#include <QPointer>

#include <algorithm>

namespace korvane {

namespace {

// Carries a project from its brief to launched agents as a chain of timed steps, in which a step
// marks its stage done, starts the next one and schedules its successor. One shared ProjectPrepRun
// holds the brief, the plan and the terminals, while projectPrep_ holds what is shown. A step runs
// only while projectPrep_ is set and planningGeneration_ is the one noted at the start, so
// clearing the first or changing the second ends the chain. The detail functions only turn the
// plan into text and leave the preparation as it is.
const QString kAnalyzing = QStringLiteral("Analyzing requirements");
const QString kPlanDoc = QStringLiteral("Creating plan document");
const QString kTestingLoop = QStringLiteral("Deriving testing loop");
const QString kDevicePool = QStringLiteral("Preparing device pool");
const QString kProvisioning = QStringLiteral("Provisioning terminals");
const QString kLaunching = QStringLiteral("Launching agents");

constexpr int kPlanDocDetailCharacters = 60;

// Forms the plural by adding an "s", so it suits regular nouns only: 1 gives "1 terminal", 0 gives
// "0 terminals".
QString counted(qsizetype count, const QString &singular) {
    return QString::number(count) + u' ' + singular + (count == 1 ? QString() : QStringLiteral("s"));
}

// The role labels of the plan's workstreams, each once, in the order they
// first occur, with the kind that brought each in.
QList<std::pair<QString, WorkstreamKind>> distinctRoles(const ProjectPlan &plan) {
    QList<std::pair<QString, WorkstreamKind>> roles;
    for (const ProjectWorkstream &stream : plan.streams) {
        const QString label = ModelRoutingTable::row(stream.kind).roleLabel;
        // Labels are compared, not kinds, so two kinds with the same label give one entry, and its
        // model and reason are those of the first kind.
        if (std::none_of(roles.begin(), roles.end(), [&](const auto &role) { return role.first == label; })) {
            roles.append({label, stream.kind});
        }
    }
    return roles;
}

} // namespace

// What one preparation carries from stage to stage.
struct AutonomousRun::ProjectPrepRun {
    // The value of planningGeneration_ when this preparation began; prepStillIs compares the two.
    quint64 generation = 0;
    QString brief;
    // Filled by takeProjectPlan, and from then on it has at least one workstream.
    ProjectPlan plan;
    // Weak, because a terminal can be closed in the pauses between provisioning and launch.
    QList<QPointer<TerminalViewModel>> terminals;
};

// ----- the detail texts -----

QString AutonomousRun::analysisDetail(const ProjectPlan &plan) {
    if (plan.streams.isEmpty()) {
        return QStringLiteral("no workstreams identified");
    }
    QStringList labels;
    for (const auto &role : distinctRoles(plan)) {
        labels.append(role.first);
    }
    // The number counts workstreams but the labels are distinct roles, so three workstreams in two
    // roles read "3 workstreams" followed by two labels.
    return counted(plan.streams.size(), QStringLiteral("workstream")) + QStringLiteral(" \u00b7 ") +
           labels.join(QStringLiteral(", "));
}

QString AutonomousRun::planSummary(const ProjectPlan &plan) {
    if (plan.streams.size() < 2) {
        return QStringLiteral("This is one cohesive piece of work, so it runs in a single supervised terminal.");
    }
    return QStringLiteral("Split into ") + QString::number(plan.streams.size()) +
           QStringLiteral(" parallel workstreams so independent pieces build at the same time; "
                          "the brain checks each one against the plan every pass.");
}

QString AutonomousRun::planDocDetail(const ProjectPlan &plan) {
    // Shows the first line of the plan that is not blank, cut to the limit. For the fallback plan
    // that is the "1. Build:" line with the brief behind it.
    for (const QString &piece : text::splitAtLineFeeds(plan.planDoc)) {
        const QString line = text::trimmedSpacesAndTabs(piece);
        if (!line.isEmpty()) {
            return text::cutMarked(line, kPlanDocDetailCharacters);
        }
    }
    return QStringLiteral("plan written");
}

QString AutonomousRun::checksDetail(const ProjectPlan &plan) {
    if (plan.tests.isEmpty()) {
        return QStringLiteral("no explicit checks, will verify by building");
    }
    return counted(plan.tests.size(), QStringLiteral("acceptance check"));
}

QString AutonomousRun::deviceDetail(ProjectPlan::Device device) {
    // There is no default case, so a compiler that checks enum switches can point here when a
    // device is added. Until it has its own text, such a device would get the one for no device.
    switch (device) {
    case ProjectPlan::Device::simulator:
        return QStringLiteral("iOS simulator will be booted for testing");
    case ProjectPlan::Device::emulator:
        return QStringLiteral("Android emulator will be booted for testing");
    case ProjectPlan::Device::web:
        return QStringLiteral("will verify in a browser pane");
    case ProjectPlan::Device::none:
        break;
    }
    return QStringLiteral("no device needed, verified by building");
}

QString AutonomousRun::terminalsReadyDetail(int count) {
    return counted(count, QStringLiteral("terminal")) + QStringLiteral(" ready");
}

// Stands in when the model gives no usable plan. The whole brief becomes one general workstream
// without checks or a device, so the later stages need no special case for a failed plan.
ProjectPlan AutonomousRun::fallbackPlan(const QString &brief) {
    ProjectPlan plan;
    plan.planDoc = QStringLiteral("1. Build: ") + brief + QStringLiteral("\n2. Verify it works end to end.");
    plan.streams = {ProjectWorkstream{brief, WorkstreamKind::General}};
    plan.device = ProjectPlan::Device::none;
    return plan;
}

QList<ProjectPrep::Allocation> AutonomousRun::allocations(const ProjectPlan &plan) const {
    QList<ProjectPrep::Allocation> result;
    // One row per distinct role rather than per workstream, so two workstreams in the same role
    // share a row.
    for (const auto &[role, kind] : distinctRoles(plan)) {
        QString model = modelLabel(kind);
        // The row is kept when no model label is found, so the user sees which role has nothing to
        // run it.
        if (model.isEmpty()) {
            model = QStringLiteral("no CLI installed");
        }
        QString why;
        switch (kind) {
        case WorkstreamKind::Ui:
            why = QStringLiteral("fast tier: UI iterates in many small steps");
            break;
        case WorkstreamKind::Text:
            why = QStringLiteral("separate CLI: keeps content work in its own lane");
            break;
        case WorkstreamKind::General:
            why = QStringLiteral("flagship tier: logic mistakes cost most to unwind");
            break;
        }
        result.append({role, model, why});
    }
    return result;
}

// ----- the stages -----

void AutonomousRun::runPlannedProjectPrep(const QString &brief, const QString &answers) {
    // A second request is ignored while one is being prepared. The generation is only read below,
    // not raised, so without this check two chains would carry the same number and both advance
    // the same stages.
    if (projectPrep_) {
        return;
    }
    setProjectPrep(ProjectPrep::initial(brief));
    auto run = std::make_shared<ProjectPrepRun>();
    run->generation = planningGeneration_;
    run->brief = brief;
    advancePrep(kAnalyzing, ProjectPrep::Stage::State::running);
    // Passing this as the context ties the continuation to the object's lifetime, which is what
    // allows the plain this in the capture.
    engine_->planProject(brief, answers).then(this, [this, run](const std::optional<ProjectPlan> &plan) {
        takeProjectPlan(run, plan);
    });
}

// Both halves are needed: a closed preparation has no value, and a newer one has a value but
// another generation.
bool AutonomousRun::prepStillIs(const ProjectPrepRun &run) const {
    return projectPrep_.has_value() && planningGeneration_ == run.generation;
}

void AutonomousRun::afterPrepPause(double seconds, const std::shared_ptr<ProjectPrepRun> &run,
                                   void (AutonomousRun::*step)(const std::shared_ptr<ProjectPrepRun> &)) {
    // The shared pointer keeps the carried state alive through the pause. If the preparation has
    // ended or been replaced by then, the step is dropped, and the chain stops there because each
    // step is scheduled only by the one before it.
    host_->scheduler().runAfter(seconds, [self = QPointer<AutonomousRun>(this), run, step] {
        if (self && self->prepStillIs(*run)) {
            (self.data()->*step)(run);
        }
    });
}

void AutonomousRun::advancePrep(const QString &stage, ProjectPrep::Stage::State state,
                                const std::optional<QString> &detail) {
    if (!projectPrep_) {
        return;
    }
    // Changed as a copy and put back through setProjectPrep, never in place.
    ProjectPrep prep = *projectPrep_;
    prep.advance(stage, state, detail);
    setProjectPrep(prep);
}

void AutonomousRun::takeProjectPlan(const std::shared_ptr<ProjectPrepRun> &run,
                                    const std::optional<ProjectPlan> &plan) {
    // The model may take long to answer, and the preparation may have been closed or replaced
    // meanwhile.
    if (!prepStillIs(*run)) {
        return;
    }
    // A plan without workstreams is treated like no plan at all, because the later stages need at
    // least one.
    run->plan = plan && !plan->streams.isEmpty() ? *plan : fallbackPlan(run->brief);
    afterPrepPause(kPrepStagePause, run, &AutonomousRun::prepAnalysisDone);
}

void AutonomousRun::prepAnalysisDone(const std::shared_ptr<ProjectPrepRun> &run) {
    // Read without a check because afterPrepPause has just confirmed that it is set; a direct call
    // would have to check first. All changes go into one copy, so the summary, the allocations and
    // the next stage appear together.
    ProjectPrep prep = *projectPrep_;
    prep.advance(kAnalyzing, ProjectPrep::Stage::State::done, analysisDetail(run->plan));
    prep.planSummary = planSummary(run->plan);
    prep.allocations = allocations(run->plan);
    prep.advance(kPlanDoc, ProjectPrep::Stage::State::running);
    setProjectPrep(prep);
    afterPrepPause(kPrepStagePause, run, &AutonomousRun::prepPlanDocDone);
}

void AutonomousRun::prepPlanDocDone(const std::shared_ptr<ProjectPrepRun> &run) {
    // The plan text arrived with the plan itself, so this stage has nothing to wait for and only
    // shows it.
    advancePrep(kPlanDoc, ProjectPrep::Stage::State::done, planDocDetail(run->plan));
    advancePrep(kTestingLoop, ProjectPrep::Stage::State::running);
    afterPrepPause(kPrepStagePause, run, &AutonomousRun::prepChecksDone);
}

void AutonomousRun::prepChecksDone(const std::shared_ptr<ProjectPrepRun> &run) {
    advancePrep(kTestingLoop, ProjectPrep::Stage::State::done, checksDetail(run->plan));
    advancePrep(kDevicePool, ProjectPrep::Stage::State::running);
    // Only a simulator or an emulator needs the device list. The next step comes after the usual
    // pause and uses the plan's device, not the outcome of this refresh.
    if (run->plan.device == ProjectPlan::Device::simulator || run->plan.device == ProjectPlan::Device::emulator) {
        host_->devices().refresh();
    }
    afterPrepPause(kPrepStagePause, run, &AutonomousRun::prepDevicesDone);
}

void AutonomousRun::prepDevicesDone(const std::shared_ptr<ProjectPrepRun> &run) {
    advancePrep(kDevicePool, ProjectPrep::Stage::State::done, deviceDetail(run->plan.device));
    advancePrep(kProvisioning, ProjectPrep::Stage::State::running);
    // One terminal per workstream in plan order, up to the limit in provisionTerminals. The order
    // matters, as the launch pairs them by position.
    for (TerminalViewModel *terminal : provisionTerminals(int(run->plan.streams.size()))) {
        run->terminals.append(terminal);
    }
    afterPrepPause(kPrepStagePause, run, &AutonomousRun::prepTerminalsDone);
}

void AutonomousRun::prepTerminalsDone(const std::shared_ptr<ProjectPrepRun> &run) {
    advancePrep(kProvisioning, ProjectPrep::Stage::State::done, terminalsReadyDetail(int(run->plan.streams.size())));
    advancePrep(kLaunching, ProjectPrep::Stage::State::running);
    QList<TerminalViewModel *> terminals;
    for (const QPointer<TerminalViewModel> &terminal : std::as_const(run->terminals)) {
        // A terminal closed meanwhile is no longer the project's.
        if (terminal && host_->sessions().contains(terminal.data())) {
            terminals.append(terminal.data());
        }
    }
    // The terminals are handed over in their original order, without those that were closed.
    launchPlannedProject(run->brief, run->plan, terminals);
    afterPrepPause(kPrepStagePause, run, &AutonomousRun::prepLaunchDone);
}

void AutonomousRun::prepLaunchDone(const std::shared_ptr<ProjectPrepRun> &run) {
    // The text says "starting" because the kickoffs run on their own timers and some may still be
    // waiting.
    advancePrep(kLaunching, ProjectPrep::Stage::State::done,
                QStringLiteral("agents starting in ") + counted(run->plan.streams.size(), QStringLiteral("terminal")));
    afterPrepPause(kPrepClosePause, run, &AutonomousRun::prepClose);
}

void AutonomousRun::prepClose(const std::shared_ptr<ProjectPrepRun> &) {
    // Clearing this also lets runPlannedProjectPrep accept the next project.
    setProjectPrep(std::nullopt);
}

} // namespace korvane
