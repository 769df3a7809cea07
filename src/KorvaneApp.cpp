#include "Services/QuitOnSignal.h"
#include "Services/SystemAppearance.h"
#include "Views/ApplicationStyle.h"
#include "Views/MainWindow.h"

#include <QApplication>
#include <QTimer>

namespace {

// Headless runs (`make run` without a display) ask for one picture of the
// window: KORVANE_SNAPSHOT names the file, KORVANE_SNAP_DELAY the seconds.
void scheduleSnapshot(korvane::MainWindow &window) {
    const QString path = qEnvironmentVariable("KORVANE_SNAPSHOT");
    if (path.isEmpty()) {
        return;
    }
    bool ok = false;
    double delay = qEnvironmentVariable("KORVANE_SNAP_DELAY").toDouble(&ok);
    if (!ok || delay < 0) {
        delay = 7.0;
    }
    QTimer::singleShot(static_cast<int>(delay * 1000), &window, [&window, path] {
        window.grab().save(path, "PNG");
        QApplication::quit();
    });
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setDesktopFileName(QStringLiteral("io.korvane.Korvane"));
    QApplication::setQuitOnLastWindowClosed(true);

    korvane::QuitOnSignal quitOnSignal;
    // Built before our palette is installed: its fallback is the platform's.
    korvane::SystemAppearance systemAppearance;
    korvane::applyApplicationStyle(korvane::Theme(systemAppearance.scheme()));
    QObject::connect(&systemAppearance, &korvane::SystemAppearance::schemeChanged, &app,
                     [](korvane::ColorScheme scheme) { korvane::applyApplicationStyle(korvane::Theme(scheme)); });
    korvane::MainWindow window;
    window.show();
    scheduleSnapshot(window);
    return app.exec();
}
