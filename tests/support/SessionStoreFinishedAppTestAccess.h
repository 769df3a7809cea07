#pragma once
// Test reach into the opening of a finished app and its self-test: the run
// fields a planned launch would set, the choices the launch makes, and the
// hub's own static server.
#include "Models/SessionStore.h"
#include "Services/StaticSiteServer.h"

namespace korvane {

struct SessionStoreFinishedAppTestAccess {
    static void setRun(SessionStore &hub, ProjectPlan::Device device, const QString &brief, const QStringList &tests) {
        hub.activeRunDevice_ = device;
        hub.activeRunSpec_ = brief;
        hub.activeRunTests_ = tests;
    }
    static void setSelfTestRounds(SessionStore &hub, int rounds) { hub.selfTestRounds_ = rounds; }
    static void setDidLaunchFinishedApp(SessionStore &hub, bool launched) { hub.didLaunchFinishedApp_ = launched; }
    static bool looksLikeWebProject(const SessionStore &hub) { return hub.looksLikeWebProject(); }
    static TerminalViewModel *codingTerminal(const SessionStore &hub) { return hub.codingTerminal(); }
    // The server's process id while one runs, else 0.
    static pid_t serverPid(const SessionStore &hub) {
        return hub.selfTestServer_ != nullptr ? hub.selfTestServer_->pid() : 0;
    }
    static quint16 serverPort(const SessionStore &hub) {
        return hub.selfTestServer_ != nullptr ? hub.selfTestServer_->port() : 0;
    }
};

} // namespace korvane
