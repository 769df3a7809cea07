#include "support/HubHome.h"

#include "Services/CLIManager.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

namespace {
const QStringList kTools{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("gemini")};
}

HubHome::HubHome() {
    // Every tool is found at a candidate path under the home, so neither
    // detection asks a login shell or runs a real tool.
    for (const QString &tool : kTools) {
        home_.writeTool(QStringLiteral(".local/bin/") + tool, tool, "exit 0\n");
    }
    env_.set("HOME", home_.path().toUtf8());
    env_.set("PATH", home_.path(QStringLiteral(".local/bin")).toUtf8() + ":/usr/bin:/bin");
    env_.set("SHELL", "/bin/bash");
    env_.unset("ZDOTDIR");
    // The tools answered an earlier launch, as a user's tools have: the hub's
    // start knows them without asking them again, however busy the machine.
    CLIManager::Timing patient;
    patient.probeTimeout = std::chrono::minutes(1);
    CLIManager(patient).detectAll();
    preferences_ = Preferences::createWithFile(preferencesPath());
}

QString HubHome::toolPath(const QString &toolID) const {
    return home_.path(QStringLiteral(".local/bin/") + toolID);
}

void HubHome::rewriteTool(const QString &toolID, const QByteArray &script) {
    if (home_.writeScript(QStringLiteral(".local/bin/") + toolID, script).isEmpty()) {
        ADD_FAILURE() << "Could not replace the fake " << toolID.toStdString() << " in the test's home";
    }
}

std::unique_ptr<SessionStore> HubHome::launch() {
    preferences_ = Preferences::createWithFile(preferencesPath());
    return std::make_unique<SessionStore>(*preferences_, secrets_);
}

void settleDetections(SessionStore &hub) {
    auto done = std::make_shared<bool>(false);
    hub.refreshDetectionThenReport([done](const QList<CLIDetection> &) { *done = true; });
    ASSERT_TRUE(waitUntil([done] { return *done; }, 30000));
}

} // namespace korvane::test
