#include "Services/FreedHeap.h"
#include "Services/QuitOnSignal.h"
#include "Services/SystemAppearance.h"
#include "Services/TeardownDeadline.h"
#include "Services/WebEngineStartup.h"
#include "Views/AppScene.h"
#include "terminal/ExitSettling.h"

#include <QApplication>

#include <chrono>

namespace {

// Qt's own teardown takes milliseconds; what it could wait on beyond this is
// a name lookup that no longer gets an answer.
constexpr std::chrono::seconds kQtTeardownDeadline(2);

} // namespace

int main(int argc, char *argv[]) {
    // The allocator's policy holds only when set before any thread exists.
    korvane::FreedHeap::shareHeaps();
    korvane::prepareWebEngineBeforeApplication();
    // Outlives the application object, whose teardown it bounds.
    korvane::TeardownDeadline teardown;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setDesktopFileName(QStringLiteral("io.korvane.Korvane"));

    int status = 0;
    {
        // SIGTERM, SIGINT and SIGHUP quit the ordinary way, so the hub is shut
        // down and no shell outlives the application.
        korvane::QuitOnSignal quitOnSignal;
        // Built before our palette is installed: its fallback is the platform's.
        korvane::SystemAppearance systemAppearance;

        korvane::AppScene scene(systemAppearance);
        scene.show();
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
