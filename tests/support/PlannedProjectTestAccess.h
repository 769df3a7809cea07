#pragma once
// Test reach into the launch of a planned project, which only the last stage
// of its preparation calls.
#include "Models/AutonomousRun.h"
#include "Models/SessionStore.h"
#include "support/SessionStoreTestAccess.h"

namespace korvane {

struct PlannedProjectTestAccess {
    static void launch(SessionStore &hub, const QString &brief, const ProjectPlan &plan,
                       const QList<TerminalViewModel *> &terminals) {
        hub.autonomousRun().launchPlannedProject(brief, plan, terminals);
    }
    static void setDetections(SessionStore &hub, const QList<CLIDetection> &detections) {
        SessionStoreTestAccess::setDetections(hub, detections);
    }
};

} // namespace korvane
