/*
 * Passes a terminal's directory reports and its exit on to the bridge. Both go as queued calls, so
 * the bridge changes later, in its own thread's event loop, and not inside the caller.
 */
#include "Views/TerminalViewCoordinator.h"

#include "Models/TerminalBridge.h"
#include "Services/Text.h"

#include <QMetaObject>
#include <QUrl>

namespace korvane {

TerminalViewCoordinator::TerminalViewCoordinator(TerminalBridge *bridge, QObject *parent)
    : QObject(parent), bridge_(bridge) {}

QString TerminalViewCoordinator::normalizeDirectory(const QString &directory) {
    const QString trimmed = text::trimmedWhitespace(directory);
    if (trimmed.startsWith(u"file://")) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (url.isValid()) {
            return url.path(QUrl::FullyDecoded);
        }
    }
    return trimmed;
}

void TerminalViewCoordinator::hostCurrentDirectoryUpdate(const QString &directory) {
    const QString normalized = normalizeDirectory(directory);
    if (normalized.isEmpty() || !bridge_) {
        return;
    }
    QMetaObject::invokeMethod(
        bridge_.data(),
        [bridge = bridge_, normalized] {
            // Tested again because the call runs later than the check above.
            if (bridge) {
                bridge->setCurrentDirectory(normalized);
            }
        },
        Qt::QueuedConnection);
}

void TerminalViewCoordinator::processTerminated(int) {
    if (!bridge_) {
        return;
    }
    QMetaObject::invokeMethod(
        bridge_.data(),
        [bridge = bridge_] {
            if (!bridge) {
                return;
            }
            // Cleared before onExit, so the callback finds the bridge already stopped.
            bridge->setIsRunning(false);
            if (bridge->onExit) {
                bridge->onExit();
            }
        },
        Qt::QueuedConnection);
}

} // namespace korvane
