#pragma once
// A launch of the session hub in a world of the test's own: a temporary home
// whose agent tools are fakes that only identify themselves (and did so
// once before, so the launch knows them at once),
// a PATH with nothing else on it to find, bash as the login shell, an empty
// preferences file and an in-memory secret store.
#include "Models/SessionStore.h"
#include "Services/InMemorySecretStore.h"
#include "Services/Preferences.h"
#include "support/FakeAgentTools.h"
#include "support/ScopedEnvironment.h"

#include <QTemporaryDir>

#include <memory>

namespace korvane::test {

class HubHome {
public:
    HubHome();

    // The fake tool's path for "claude", "codex" or "gemini".
    QString toolPath(const QString &toolID) const;
    // Replaces a fake tool by a script of the test's own.
    void rewriteTool(const QString &toolID, const QByteArray &script);
    QString preferencesPath() const { return config_.filePath(QStringLiteral("preferences.json")); }

    // A hub over this home's preferences and secrets; the preferences are
    // opened anew from the file, as a new launch would, so a hub launched
    // earlier must be gone by then.
    std::unique_ptr<SessionStore> launch();

    Preferences &preferences() { return *preferences_; }
    InMemorySecretStore &secrets() { return secrets_; }
    QString home() const { return home_.path(); }

private:
    FakeAgentFolder home_;
    QTemporaryDir config_;
    ScopedEnvironment env_;
    InMemorySecretStore secrets_;
    std::unique_ptr<Preferences> preferences_;
};

// Runs a detection of the test's own to its end. Only the newest pass may
// publish, so once it has reported, no pass started earlier (the launch's
// own, say) changes the hub's detections any more.
void settleDetections(SessionStore &hub);

} // namespace korvane::test
