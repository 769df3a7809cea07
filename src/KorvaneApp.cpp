#include "Models/TerminalBridge.h"
#include "Services/QuitOnSignal.h"
#include "Services/SystemAppearance.h"
#include "Views/ApplicationStyle.h"
#include "Views/MainWindow.h"
#include "Views/TerminalEmulatorView.h"
#include "Views/Theme.h"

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

// The terminal's text and background for a scheme: the theme's text
// background, and its body text colour laid over it.
korvane::TerminalEmulatorView::Appearance terminalAppearance(korvane::ColorScheme scheme) {
    const korvane::Theme theme(scheme);
    const QColor background = theme.color(korvane::ThemeColor::textBackground);
    const QColor label = theme.color(korvane::ThemeColor::label);
    const qreal alpha = label.alphaF();
    const QColor foreground = QColor::fromRgbF(label.redF() * alpha + background.redF() * (1 - alpha),
                                               label.greenF() * alpha + background.greenF() * (1 - alpha),
                                               label.blueF() * alpha + background.blueF() * (1 - alpha));
    return {13, foreground, background, scheme};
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

    // Until the session hub and its cards exist, the window holds one
    // terminal session.
    korvane::TerminalBridge bridge;
    bridge.onExit = [] { QApplication::quit(); };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &bridge, [&bridge] { bridge.shutdown(); });

    korvane::MainWindow window;
    auto *terminal = new korvane::TerminalEmulatorView(bridge, terminalAppearance(systemAppearance.scheme()));
    window.setWorkingAreaContent(terminal);
    QObject::connect(&systemAppearance, &korvane::SystemAppearance::schemeChanged, terminal,
                     [terminal](korvane::ColorScheme scheme) { terminal->setAppearance(terminalAppearance(scheme)); });
    window.show();
    terminal->setFocus();
    scheduleSnapshot(window);
    return app.exec();
}
