#pragma once
// Test reach into the opening of a finished app and its self-test: the run
// fields a planned launch would set, the choices the launch makes, and the
// run's own static server.
#include "Models/AutonomousRun.h"
#include "Models/SessionStore.h"
#include "Services/StaticSiteServer.h"

namespace korvane {

struct FinishedAppTestAccess {
    static void setRun(SessionStore &hub, ProjectPlan::Device device, const QString &brief, const QStringList &tests) {
        AutonomousRun &run = hub.autonomousRun();
        run.activeRunDevice_ = device;
        run.activeRunSpec_ = brief;
        run.activeRunTests_ = tests;
    }
    static void setSelfTestRounds(SessionStore &hub, int rounds) { hub.autonomousRun().selfTestRounds_ = rounds; }
    static void setDidLaunchFinishedApp(SessionStore &hub, bool launched) {
        hub.autonomousRun().didLaunchFinishedApp_ = launched;
    }
    static bool looksLikeWebProject(const SessionStore &hub) { return hub.autonomousRun().looksLikeWebProject(); }
    static TerminalViewModel *codingTerminal(const SessionStore &hub) { return hub.autonomousRun().codingTerminal(); }
    // The server's process id while one runs, else 0.
    static pid_t serverPid(const SessionStore &hub) {
        const StaticSiteServer *server = hub.autonomousRun().selfTestServer_;
        return server != nullptr ? server->pid() : 0;
    }
    static quint16 serverPort(const SessionStore &hub) {
        const StaticSiteServer *server = hub.autonomousRun().selfTestServer_;
        return server != nullptr ? server->port() : 0;
    }
};

} // namespace korvane
