#include "Services/Preferences.h"
#include "Services/QuitOnSignal.h"
#include "Services/RuntimeDirectory.h"
#include "Services/SingleInstance.h"
#include "Services/SystemAppearance.h"
#include "Services/TeardownDeadline.h"
#include "Services/WebEngineStartup.h"
#include "Views/AppScene.h"
#include "Views/HeldElsewhereNotice.h"
#include "Views/MainWindow.h"
#include "terminal/ExitSettling.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <QtDebug>

#include <chrono>

namespace {

// Qt's own teardown takes milliseconds; what it could wait on beyond this is
// a name lookup that no longer gets an answer.
constexpr std::chrono::seconds kQtTeardownDeadline(2);
// A running copy answers a later launch from its event loop, which its own
// start-up may hold for a few seconds.
constexpr std::chrono::seconds kRunningCopyAnswerDeadline(10);

// Shows the window in front, also when it was minimised.
void bringForward(QWidget &window) {
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

int main(int argc, char *argv[]) {
    korvane::prepareWebEngineBeforeApplication();
    // Outlives the application object, whose teardown it bounds.
    korvane::TeardownDeadline teardown;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setDesktopFileName(QStringLiteral("io.korvane.Korvane"));

    // One copy per user and settings file: a later launch reaches the first,
    // whatever runtime folder its session gave it. The lock lies beside the
    // settings file, which every launch on these settings sees; the running
    // copy listens in its own runtime folder and names it in the lock.
    const QString preferencesPath = korvane::Preferences::defaultFilePath();
    QDir().mkpath(QFileInfo(preferencesPath).absolutePath());
    korvane::SingleInstance instance;
    const korvane::SingleInstance::Outcome claimed =
        instance.claim(preferencesPath, korvane::runtimeDirectory(), kRunningCopyAnswerDeadline);
    switch (claimed) {
    case korvane::SingleInstance::Outcome::handedOver:
        return 0;
    case korvane::SingleInstance::Outcome::heldElsewhere: {
        // Nothing of the settings was read, so nothing of them is written:
        // the window says why this launch ends, and closing it ends it.
        qCritical().noquote() << korvane::HeldElsewhereNotice::message(preferencesPath, instance.reason());
        korvane::QuitOnSignal quitOnSignal;
        korvane::HeldElsewhereNotice notice(preferencesPath, instance.reason());
        notice.show();
        QApplication::exec();
        return 1;
    }
    case korvane::SingleInstance::Outcome::running:
    case korvane::SingleInstance::Outcome::unavailable:
        break;
    }

    int status = 0;
    {
        // SIGTERM, SIGINT and SIGHUP quit the ordinary way, so the hub is shut
        // down and no shell outlives the application.
        korvane::QuitOnSignal quitOnSignal;
        // Built before our palette is installed: its fallback is the platform's.
        korvane::SystemAppearance systemAppearance;

        korvane::AppScene scene(systemAppearance);
        scene.show();
        if (claimed == korvane::SingleInstance::Outcome::unavailable) {
            scene.rootView().warnUnguarded(instance.reason());
        }
        QObject::connect(&instance, &korvane::SingleInstance::launchedAgain, &scene.window(),
                         [&scene] { bringForward(scene.window()); });
        status = app.exec();
        // Quitting cancelled every model call and hung every shell up; what is
        // still running in the background ends now, and what ignored the
        // hang-up is killed after its grace, which the event loop no longer
        // runs.
        korvane::settleBeforeExit();
    }
    // Only Qt's own teardown is left.
    teardown.arm(status, kQtTeardownDeadline);
    return status;
}
