// The launch of a planned project: its terminals, a fresh folder named from
// its description, one routed agent per workstream with a brief that keeps
// it to its role, and autonomous mode over exactly those terminals.
#include "Models/AutonomousRun.h"
#include "Models/ModelRoutingTable.h"

#include "Models/TerminalBridge.h"
#include "Services/ActionScheduler.h"
#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"
#include "Services/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace korvane {

namespace {

// Takes a plan to running agents. Terminals are picked first, reusing idle shells before opening
// new ones; the launch then makes a new folder, types a cd into those terminals, records the run's
// state and schedules one delayed kickoff per workstream. Terminals and workstreams are matched by
// list position throughout, so neither list may be reordered on the way. Each kickoff carries the
// generation of its run and checks it when its time comes, so one left over from a replaced run
// does nothing.
const QSet<QString> &slugStopWords() {
    static const QSet<QString> words{
        QStringLiteral("build"), QStringLiteral("make"),   QStringLiteral("create"), QStringLiteral("a"),
        QStringLiteral("an"),    QStringLiteral("the"),    QStringLiteral("me"),     QStringLiteral("with"),
        QStringLiteral("and"),   QStringLiteral("for"),    QStringLiteral("app"),    QStringLiteral("website"),
        QStringLiteral("site"),  QStringLiteral("please"), QStringLiteral("using"),
    };
    return words;
}

// Numbered folder names run from -2 up to this suffix; after that only "-new" is tried.
constexpr int kLastNumberedSuffix = 99;

} // namespace

// ----- terminals -----

bool AutonomousRun::isIdleShell(const TerminalViewModel &terminal) {
    // All three must hold: a live shell may still have another program in front, or an agent
    // working in it, and a cd typed there would go to the wrong reader.
    return !terminal.shellExited() && terminal.bridge().shellInForeground() && !terminal.isAgentProcessRunning();
}

// Existing idle shells are taken in session order and only the shortfall is opened: with three
// wanted and one idle, one is reused and two are new. Busy sessions are passed over, not
// interrupted.
QList<TerminalViewModel *> AutonomousRun::provisionTerminals(int wanted) {
    // The lower bound of one keeps the list from being empty, which chosen.first() at the end
    // relies on.
    const int count = std::clamp(wanted, 1, kMaxProjectTerminals);
    QList<TerminalViewModel *> chosen;
    for (TerminalViewModel *session : std::as_const(host_->sessions())) {
        if (chosen.size() < count && isIdleShell(*session)) {
            chosen.append(session);
        }
    }
    while (chosen.size() < count) {
        chosen.append(host_->newSession());
    }
    host_->ensureTerminalPanes(chosen);
    host_->setSplitForExactCount(count);
    // A single terminal is not assigned to a pane by index; it is only selected below.
    if (count > 1) {
        // The grid shows the project's terminals, whatever it showed before.
        for (int i = 0; i < count; ++i) {
            host_->assignSessionToPane(chosen.at(i)->id(), i);
        }
    }
    host_->select(chosen.first()->id());
    return chosen;
}

// ----- the project folder -----

QString AutonomousRun::projectSlug(const QString &brief) {
    QString spaced;
    for (const char32_t scalar : brief.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(scalar)) {
            spaced += QString::fromUcs4(&scalar, 1);
        } else {
            spaced += u' ';
        }
    }
    QStringList kept;
    for (const QString &word : spaced.split(u' ', Qt::SkipEmptyParts)) {
        // The limit counts kept words only, so stop words use up no places.
        if (kept.size() == kProjectSlugWords) {
            break;
        }
        if (!slugStopWords().contains(word)) {
            kept.append(word);
        }
    }
    // An empty brief, or one of nothing but stop words and punctuation such as "Make me an app!",
    // ends here.
    if (kept.isEmpty()) {
        return QStringLiteral("project");
    }
    // Cut after joining, so the hyphens count towards the limit and the last word may be
    // shortened.
    return text::prefixCharacters(kept.join(u'-'), kProjectSlugCharacters);
}

std::optional<QString> AutonomousRun::freshProjectDir(const QString &brief, const std::optional<QString> &root,
                                                      const std::function<bool(const QString &)> &exists) {
    const QString base = root.value_or(QDir::homePath() + QStringLiteral("/OrvikProjects")) + u'/' + projectSlug(brief);
    if (!exists(base)) {
        return base;
    }
    for (int suffix = 2; suffix <= kLastNumberedSuffix; ++suffix) {
        const QString candidate = base + u'-' + QString::number(suffix);
        if (!exists(candidate)) {
            return candidate;
        }
    }
    const QString last = base + QStringLiteral("-new");
    if (!exists(last)) {
        return last;
    }
    return std::nullopt;
}

// The same default is written out in freshProjectDir for callers that pass no root, so the two
// have to change together.
QString AutonomousRun::projectsRoot() const {
    return projectsRoot_.value_or(QDir::homePath() + QStringLiteral("/OrvikProjects"));
}

// Without a result no terminal has been sent a cd, and the launch goes on with a brief that names
// no folder.
std::optional<QString> AutonomousRun::prepareProjectDir(const QString &brief,
                                                        const QList<TerminalViewModel *> &terminals) {
    const QString root = projectsRoot();
    const std::optional<QString> path =
        freshProjectDir(brief, root, [](const QString &candidate) { return QFileInfo::exists(candidate); });
    // The root is made on first use; the folder itself must be new, so one
    // that appeared meanwhile is an error rather than someone else's project.
    if (!path || !QDir().mkpath(root) || !QDir().mkdir(*path)) {
        return std::nullopt;
    }
    for (TerminalViewModel *terminal : terminals) {
        // Only a shell reads the line; a terminal that started something
        // since it was chosen is left alone.
        if (terminal->shellExited() || !terminal->bridge().shellInForeground()) {
            continue;
        }
        // A path that can't be quoted for this terminal's shell is not typed at all; the terminal
        // then stays in its own directory and no project folder is noted for it.
        if (const std::optional<QString> quoted = terminal->quotedForShell(*path)) {
            terminal->runLauncherCommand(QStringLiteral("cd ") + *quoted, false);
            terminal->noteProjectLaunch(*path);
        }
    }
    // Returned even if no terminal took the cd, because the folder exists and the role briefs name
    // it.
    return path;
}

// ----- the agents -----

QString AutonomousRun::projectRoleBrief(const QString &role, const QString &instruction,
                                        const std::optional<QString> &folder, const QString &planDoc) {
    // Both wordings tell the agent to start from scratch; only the one with a folder can say
    // where.
    const QString folderText =
        folder ? QStringLiteral(" This is a BRAND-NEW project in the empty directory ") + *folder +
                     QStringLiteral(" \u2014 build it from scratch there. Do NOT look for, reuse, or continue any "
                                    "existing project elsewhere on this machine.")
               : QStringLiteral(" This is a BRAND-NEW project \u2014 build from scratch; do not reuse an existing "
                                "project.");
    // Line feeds are replaced so that the plan adds no line breaks to the brief: "1. Build" and
    // "2. Verify" on two lines become "1. Build · 2. Verify". The replacement is made on a copy,
    // as it changes the string in place.
    const QString planText = planDoc.isEmpty() ? QString()
                                               : QStringLiteral(" Follow this shared plan: ") +
                                                     QString(planDoc).replace(u'\n', QStringLiteral(" \u00b7 "));
    return TerminalViewModel::roleScopedBrief(role, instruction) + folderText + planText;
}

void AutonomousRun::launchPlannedProject(const QString &brief, const ProjectPlan &plan,
                                         const QList<TerminalViewModel *> &terminals) {
    // Terminals closed during the preparation can leave fewer than there are workstreams, but
    // mid() never gives more, so streams.at(i) stays in range in the loops below.
    const QList<TerminalViewModel *> project = terminals.mid(0, plan.streams.size());
    host_->ensureTerminalPanes(project);
    // A terminal the launch typed no `cd` into is judged where its agent
    // works.
    for (TerminalViewModel *terminal : project) {
        terminal->noteProjectLaunch(std::nullopt);
    }
    // Has to follow the loop above: it notes the real folder on each terminal it sends a cd to,
    // and clearing the notes afterwards would lose that.
    const std::optional<QString> folder = prepareProjectDir(brief, project);

    mode().setInstruction(brief);
    QList<std::pair<TerminalViewModel *, QString>> work;
    for (qsizetype i = 0; i < project.size(); ++i) {
        work.append({project.at(i), plan.streams.at(i).instruction});
    }
    beginRunOver(work);
    mode().setStatus(plan.streams.size() == 1 ? QStringLiteral("Starting\u2026")
                                              : QStringLiteral("Kicking off ") + QString::number(plan.streams.size()) +
                                                    QStringLiteral(" agents\u2026"));

    host_->setScreenShown(AutonomousRunHost::Screen::intake, false);
    // Raised before the kickoffs capture it, so that they belong to this run and those of an
    // earlier one no longer match.
    ++afkGeneration_;
    activeRunDevice_ = plan.device;
    // The request and its checks are kept because the self-test judges the finished site against
    // them.
    activeRunSpec_ = brief;
    activeRunTests_ = plan.tests;
    didLaunchFinishedApp_ = false;
    // Each planned run starts with its full allowance of fix rounds.
    selfTestRounds_ = 0;
    activeRunVerifyCommand_.reset();

    for (qsizetype i = 0; i < project.size(); ++i) {
        TerminalViewModel *terminal = project.at(i);
        const ProjectWorkstream &stream = plan.streams.at(i);
        terminal->startSessionIfNeeded();
        // New work on this runner: a cancellation of an earlier run is over.
        if (const std::shared_ptr<ClaudeRunner> &runner = terminal->goalEngine().claude()) {
            runner->clearCancellation();
        }
        const ModelRoutingTable::Row &row = ModelRoutingTable::row(stream.kind);
        terminal->setRunningRole(row.roleLabel);
        terminal->setRunningModelLabel(modelLabel(stream.kind));

        const std::optional<QString> command = launchCommandIn(*terminal, stream.kind, kProjectNoAgentNote);
        // Only this terminal goes without a kickoff; the others are still launched.
        if (!command) {
            continue;
        }
        const QString roleBrief = projectRoleBrief(row.roleLabel, stream.instruction, folder, plan.planDoc);
        // Agents start one after another: the first after kProjectKickoffFirst, the third two
        // staggers later. A terminal skipped above leaves its slot empty, as the delay follows the
        // index. The run and the terminal are held weakly, since either may be gone by then.
        host_->scheduler().runAfter(kProjectKickoffFirst + kProjectKickoffStagger * double(i),
                                    [self = QPointer<AutonomousRun>(this), weak = QPointer<TerminalViewModel>(terminal),
                                     instruction = stream.instruction, command = *command, roleBrief,
                                     generation = afkGeneration_] {
                                        if (self && weak && self->runStillIs(generation)) {
                                            weak->kickoffProject(instruction, command, roleBrief);
                                        }
                                    });
    }
    // Started whether or not any kickoff could be scheduled.
    scheduleAFKCountdown();
    scheduleAFKTick(true);
}

} // namespace korvane
