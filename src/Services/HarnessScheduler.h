#pragma once

#include "Services/ActionScheduler.h"
#include "Services/HarnessEnvironment.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace korvane::harness {

// What the timeline does when its moments come: post a notification, write a
// snapshot of the window to a path, end the application.
struct HarnessEffects {
    std::function<void(const QString &name, const QVariant &payload)> post;
    std::function<void(const QString &path)> snapshot;
    std::function<void()> quit;
};

// A goal run photographs the window this many times, then quits.
inline constexpr int kGoalSnapshotCount = 30;

// The path of numbered goal snapshot `number` in `folder`, joined as plain
// text: "<folder>/goal_07.png" (a folder ending in "/" gives "//").
QString goalSnapshotPath(const QString &folder, int number);

// Reads the harness variables through `environment` and, when
// KORVANE_TEST_HARNESS is "1", schedules the whole run on `scheduler`: a goal
// run when KORVANE_GOAL is present, else a plain run. Every delay counts from
// this call. Nothing else is read while the harness is off, and a goal run
// reads none of the plain-run variables. `defaultSnapshotFolder` is asked
// only when a goal run has no KORVANE_SNAPDIR; when it gives nullopt, goal
// snapshots are skipped but the run still ends on time.
//
// The pending work keeps copies of `environment` and `effects` and refers to
// `scheduler`, which must outlive it (the timer scheduler drops its work
// together with its context object).
void scheduleHarnessRun(const EnvironmentLookup &environment,
                        const std::function<std::optional<QString>()> &defaultSnapshotFolder,
                        ActionScheduler &scheduler, const HarnessEffects &effects);

// Whether a harness run acts on the terminal window (types, runs a command or
// a goal, starts autonomous mode, seeds a timeline, switches to goal mode):
// such a run starts past the home page, whose terminal would otherwise never
// start. A run that only photographs the window leaves the home page up.
bool harnessRunDrivesTerminal(const EnvironmentLookup &environment);

} // namespace korvane::harness
