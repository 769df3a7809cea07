// A store of 100,000 saved workspaces (about 60 MB of preferences, which the
// 64 MiB limit admits), as a file written by hand or by another program could
// hold: the app is launched over it in a shown window on a private X server
// (xcb), then the Workspaces sheet is opened. Prints how long the hub took to
// load, and the longest the main thread went without turning its event loop
// from the moment the sheet was asked for until it had shown for a second.
//
// Goal: the longest stall under 100 ms.
#include "Models/SessionStore.h"
#include "Models/WorkspaceStore.h"
#include "Services/Preferences.h"
#include "Services/SystemAppearance.h"
#include "Views/AppScene.h"
#include "Views/MainWindow.h"
#include "Views/RootView.h"

#include "support/HubHome.h"
#include "support/PrivateXvfb.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace korvane;

namespace {

constexpr int kWorkspaces = 100'000;
constexpr double kGoalMilliseconds = 100;

// An agent terminal with the conversation it held, or a plain shell.
QJsonObject snapshot(int workspace, int terminal, bool agent) {
    QJsonObject made{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                     {"title", QStringLiteral("service-%1 (%2)").arg(workspace).arg(terminal)},
                     {"workingDir", QStringLiteral("/home/dev/projects/service-%1").arg(workspace)}};
    if (agent) {
        made.insert("launchCommand", "claude --model opus");
        made.insert("providerID", "claude");
        made.insert("cliSessionID", QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    return made;
}

// The preferences file of a user past the first run with `count` workspaces
// of an agent terminal and a shell each, newest first.
QByteArray preferencesWithWorkspaces(int count) {
    QJsonArray workspaces;
    for (int i = 0; i < count; ++i) {
        workspaces.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                      {"name", QStringLiteral("Workspace number %1").arg(i)},
                                      {"savedAt", 790'000'000.0 - i * 60.0},
                                      {"terminals", QJsonArray{snapshot(i, 0, true), snapshot(i, 1, false)}},
                                      {"layoutRows", 1},
                                      {"layoutCols", 2},
                                      {"activeIndex", 0}});
    }
    const QJsonObject preferences{{QString::fromLatin1(SessionStore::kHasOnboarded), true},
                                  {QString::fromLatin1(WorkspaceStore::kPreferenceKey), workspaces}};
    return QJsonDocument(preferences).toJson(QJsonDocument::Compact);
}

// The longest time between two turns of the main thread's event loop while
// it runs for `milliseconds` after `act`.
double longestStallMilliseconds(const std::function<void()> &act, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTurn = 0;
    qint64 longest = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
    });
    heartbeat.start();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        lastTurn = clock.nsecsElapsed();
        act();
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    });
    loop.exec();
    return double(longest) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    korvane::test::HubHome home;
    // Written by another process, as a store made elsewhere would be: the
    // writing leaves nothing in this process's heap.
    const pid_t writer = ::fork();
    if (writer == 0) {
        QFile file(home.preferencesPath());
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                             file.write(preferencesWithWorkspaces(kWorkspaces)) > 0 && file.flush();
        ::_exit(written ? 0 : 1);
    }
    int writerStatus = -1;
    if (writer < 0 || ::waitpid(writer, &writerStatus, 0) != writer || writerStatus != 0) {
        std::fputs("workspaces sheet: could not write the preferences\n", stderr);
        return 1;
    }
    std::printf("workspaces sheet: %d workspaces stored, preferences %.1f MB\n", kWorkspaces,
                double(QFileInfo(home.preferencesPath()).size()) / 1e6);
    korvane::test::PrivateXvfb xvfb;
    if (!xvfb.started()) {
        std::fputs("workspaces sheet: could not start a private Xvfb\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", xvfb.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QElapsedTimer launchTimer;
    launchTimer.start();
    std::unique_ptr<SessionStore> store = home.launch();
    const double launchMs = double(launchTimer.nsecsElapsed()) / 1e6;
    if (home.preferences().loadError()) {
        std::fputs("workspaces sheet: the preferences were not read\n", stderr);
        return 1;
    }
    store->setHomeVisible(false);
    SystemAppearance appearance(QDBusConnection(QStringLiteral("korvane-no-bus")), QPalette());
    AppScene scene(appearance, std::move(store));
    scene.show();
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();

    // The same second without opening anything, for comparison.
    const double idleMs = longestStallMilliseconds([] {}, 1000);
    const double stallMs = longestStallMilliseconds([&] { scene.store().setWorkspacesVisible(true); }, 1000);
    const bool shown = scene.rootView().shownScreen(RootScreen::workspaces) != nullptr;
    std::printf("workspaces sheet: hub loaded in %.0f ms, %lld workspaces kept; opening the sheet stalled the main "
                "thread %.1f ms at most (goal < %.0f ms; %.1f ms in an idle second)%s\n",
                launchMs, static_cast<long long>(scene.store().workspaces().size()), stallMs, kGoalMilliseconds, idleMs,
                shown ? "" : "; the sheet did not show");
    scene.store().shutdownAll();
    return shown && stallMs < kGoalMilliseconds ? 0 : 1;
}
