/*
 * Lays out a harness run in advance as delayed actions. Once the master flag is on, the presence
 * of a goal picks one of two timelines: a goal run with numbered snapshots and a fixed end, or a
 * plain run assembled from whichever variables are set. Both read their settings up front and hand
 * closures to the scheduler, and these act only through the supplied effects. A separate predicate
 * reads the same variables to tell whether the run will act on the terminal.
 */
#include "Services/HarnessScheduler.h"

#include "Services/HarnessNotifications.h"
#include "Services/SendRawScript.h"

namespace korvane::harness {

namespace {

// Start-up notifications wait this long so the window and its first session
// are in place when they arrive.
constexpr double kStartDelay = 1.5;
// The second plain snapshot waits this long after the switch to the sample
// goal, so the switched screen is drawn.
constexpr double kSecondSnapshotDelay = 1.5;
// A concurrent goal starts this long after its session was opened.
constexpr double kConcurrentGoalLag = 1.0;

constexpr double kDefaultSnapInterval = 15;
constexpr double kDefaultGoal2Delay = 150;
constexpr double kDefaultConcurrentDelay = 4;
constexpr double kDefaultCommandDelay = 2.5;
constexpr double kDefaultSnapDelay = 7.0;

// Lives only while the run is being laid out. It holds references, so the closures it schedules
// capture copies of the effects and never `this`; only the scheduler is kept by reference.
class RunScheduler {
public:
    RunScheduler(const EnvironmentLookup &environment, ActionScheduler &scheduler, const HarnessEffects &effects)
        : environment_(environment), scheduler_(scheduler), effects_(effects) {}

    void postAt(double seconds, QLatin1StringView name, const QVariant &payload = {}) {
        // The name and payload are copied into the closure, since the caller's values may be gone
        // when the delay ends.
        scheduler_.runAfter(seconds, [post = effects_.post, name = QString(name), payload] { post(name, payload); });
    }

    void scheduleGoalRun(const QString &goal, const std::function<std::optional<QString>()> &defaultSnapshotFolder) {
        std::optional<QString> folder = environment_("KORVANE_SNAPDIR");
        // A variable set to the empty text counts as present, so the default folder is not asked
        // for then.
        if (!folder) {
            folder = defaultSnapshotFolder();
        }
        const double interval = secondsOr(environment_("KORVANE_SNAP_INTERVAL"), kDefaultSnapInterval);

        postAt(kStartDelay, korvaneStartRealGoal, goal);
        if (const auto goal2 = environment_("KORVANE_GOAL2")) {
            // Counted from the same start as everything else, not from the first goal. With the
            // defaults it falls at 150 s, the moment of snapshot 10 (10 * 15).
            postAt(secondsOr(environment_("KORVANE_GOAL2_DELAY"), kDefaultGoal2Delay), korvaneStartRealGoal, *goal2);
        }
        if (const auto concurrent = environment_("KORVANE_GOAL2_CONCURRENT")) {
            const double opensAt = secondsOr(environment_("KORVANE_GOAL2_CONCURRENT_DELAY"), kDefaultConcurrentDelay);
            // Opening a session makes it the active one, so the goal that
            // follows starts in it.
            postAt(opensAt, korvaneNewSession);
            postAt(opensAt + kConcurrentGoalLag, korvaneStartRealGoal, *concurrent);
        }
        // All snapshots are scheduled at once, at multiples of the interval: with the default of
        // 15 s the first comes at 15 s and the thirtieth, followed by the quit, at 450 s. Without
        // a folder the ticks still run, because the last one ends the application.
        for (int number = 1; number <= kGoalSnapshotCount; ++number) {
            std::optional<QString> path;
            if (folder) {
                path = goalSnapshotPath(*folder, number);
            }
            const bool last = number == kGoalSnapshotCount;
            scheduler_.runAfter(number * interval, [effects = effects_, path, last] {
                if (path) {
                    effects.snapshot(*path);
                }
                if (last) {
                    effects.quit();
                }
            });
        }
    }

    void schedulePlainRun() {
        if (flagIsOn(environment_("KORVANE_SEED_TIMELINE"))) {
            postAt(kStartDelay, korvaneSeedTimeline);
        }
        if (flagIsOn(environment_("KORVANE_START_AFK"))) {
            postAt(kStartDelay, korvaneStartAFK);
        }
        if (flagIsOn(environment_("KORVANE_CONNECT_TELEGRAM"))) {
            postAt(kStartDelay, korvaneConnectTelegram);
        }
        // One delay serves both the command and the typed text; the entries of the raw script
        // bring their own times.
        const double commandDelay = secondsOr(environment_("KORVANE_CMD_DELAY"), kDefaultCommandDelay);
        if (const auto command = environment_("KORVANE_TESTCMD")) {
            postAt(commandDelay, korvaneRunCommand, *command);
        }
        if (const auto typed = environment_("KORVANE_TYPE")) {
            postAt(commandDelay, korvaneType, *typed);
        }
        if (const auto script = environment_("KORVANE_SENDRAW")) {
            for (const SendRawEntry &entry : parseSendRawScript(*script)) {
                postAt(entry.seconds, korvaneSendRaw, entry.payload);
            }
        }
        // The quit of a plain run hangs on this snapshot: when the variable is absent, nothing
        // here schedules an end.
        if (const auto path = environment_("KORVANE_SNAPSHOT")) {
            const double snapDelay = secondsOr(environment_("KORVANE_SNAP_DELAY"), kDefaultSnapDelay);
            // The environment is copied because it is consulted again inside the closure, long
            // after this object is gone. With the defaults the first snapshot is at 7 s and the
            // second, if wanted, at 8.5 s.
            scheduler_.runAfter(
                snapDelay, [environment = environment_, &scheduler = scheduler_, effects = effects_, path = *path] {
                    effects.snapshot(path);
                    // Looked up only now: the second snapshot belongs to runs
                    // whose first one was taken.
                    const auto second = environment("KORVANE_SNAPSHOT2");
                    if (!second) {
                        effects.quit();
                        return;
                    }
                    effects.post(QString(korvaneSwitchToGoal), {});
                    // The quit moves into this nested action; quitting right after the first
                    // snapshot would lose the second.
                    scheduler.runAfter(kSecondSnapshotDelay, [effects, second = *second] {
                        effects.snapshot(second);
                        effects.quit();
                    });
                });
        }
    }

private:
    const EnvironmentLookup &environment_;
    ActionScheduler &scheduler_;
    const HarnessEffects &effects_;
};

} // namespace

QString goalSnapshotPath(const QString &folder, int number) {
    // The number is padded to two digits, so 7 gives "07" and names sort in order up to 99. The
    // folder is joined outside arg(), so a "%1" in its name stays as it is.
    return folder + QStringLiteral("/goal_") + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')) +
           QStringLiteral(".png");
}

bool harnessRunDrivesTerminal(const EnvironmentLookup &environment) {
    if (!flagIsOn(environment("KORVANE_TEST_HARNESS"))) {
        return false;
    }
    // For these, being set is enough, even to the empty text; the two flags below must be exactly
    // "1".
    for (const char *name :
         {"KORVANE_GOAL", "KORVANE_TESTCMD", "KORVANE_TYPE", "KORVANE_SENDRAW", "KORVANE_SNAPSHOT2"}) {
        if (environment(name)) {
            return true;
        }
    }
    return flagIsOn(environment("KORVANE_SEED_TIMELINE")) || flagIsOn(environment("KORVANE_START_AFK"));
}

void scheduleHarnessRun(const EnvironmentLookup &environment,
                        const std::function<std::optional<QString>()> &defaultSnapshotFolder,
                        ActionScheduler &scheduler, const HarnessEffects &effects) {
    if (!flagIsOn(environment("KORVANE_TEST_HARNESS"))) {
        return;
    }
    RunScheduler run(environment, scheduler, effects);
    // An empty goal still selects the goal run, since only presence is tested.
    if (const auto goal = environment("KORVANE_GOAL")) {
        run.scheduleGoalRun(*goal, defaultSnapshotFolder);
    } else {
        run.schedulePlainRun();
    }
}

} // namespace korvane::harness
