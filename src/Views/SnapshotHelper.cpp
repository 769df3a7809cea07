#include "Views/SnapshotHelper.h"

#include "Services/HarnessScheduler.h"
#include "Services/NotificationBus.h"
#include "Services/RuntimeDirectory.h"
#include "Services/WholeFile.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

namespace korvane {

namespace {

// The first visible ordinary window in the order the windows were made;
// popups, tool tips and dialogs are not the application's window.
QWidget *firstVisibleMainWindow() {
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->type() != Qt::Window) {
            continue;
        }
        for (QWidget *widget : widgets) {
            if (widget->windowHandle() == window) {
                return widget;
            }
        }
    }
    return nullptr;
}

} // namespace

SnapshotHelper::SnapshotHelper(QObject *parent) : QObject(parent), scheduler_(this) {
    harness::HarnessEffects effects;
    effects.post = [](const QString &name, const QVariant &payload) { NotificationBus::shared().post(name, payload); };
    effects.snapshot = &SnapshotHelper::snapshot;
    effects.quit = [] { QCoreApplication::quit(); };
    harness::scheduleHarnessRun(harness::processEnvironment(), &runtimeDirectory, scheduler_, effects);
}

void SnapshotHelper::snapshot(const QString &path) {
    QWidget *window = firstVisibleMainWindow();
    if (!window || window->width() <= 0 || window->height() <= 0) {
        return;
    }
    const QImage image = window->grab().toImage();
    if (image.isNull()) {
        return;
    }
    // Written aside and renamed into place: a failed encoding or write leaves
    // no file behind, and a link planted at the path is replaced, not followed.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return;
    }
    writeFileAtomically(path, png);
}

} // namespace korvane
