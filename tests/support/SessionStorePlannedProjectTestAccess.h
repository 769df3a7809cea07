#pragma once
// Test reach into the launch of a planned project, which only the last stage
// of its preparation calls.
#include "Models/SessionStore.h"

namespace korvane {

struct SessionStorePlannedProjectTestAccess {
    static void launch(SessionStore &hub, const QString &brief, const ProjectPlan &plan,
                       const QList<TerminalViewModel *> &terminals) {
        hub.launchPlannedProject(brief, plan, terminals);
    }
    static void setDetections(SessionStore &hub, const QList<CLIDetection> &detections) {
        hub.setDetections(detections);
    }
};

} // namespace korvane
