/*
 * Shows, hides and places the coaching panel as the manager's state changes. The manager's signals
 * arrive queued, `onActive` shows or hides the window, and `reposition` places it for the latest
 * target frame. The window is made on the first show and then reused.
 */
#include "Views/VazazPanelController.h"

#include "Services/VazazManager.h"
#include "Services/WindowCapture.h"
#include "Services/X11Connection.h"
#include "Views/ClickMarker.h"
#include "Views/VazazPanelView.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace korvane {

VazazPanelController::VazazPanelController(VazazManager &manager, const Theme &theme, QObject *parent)
    : QObject(parent), manager_(manager), theme_(theme) {
    manager_.setMarker([](QPointF point) { ClickMarker::flash(point); });
    // Each value is delivered on a later turn of the event loop, and the
    // value current now once as well.
    connect(&manager_, &VazazManager::activeChanged, this, &VazazPanelController::onActive, Qt::QueuedConnection);
    connect(&manager_, &VazazManager::targetFrameChanged, this, &VazazPanelController::reposition,
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reads the values when the queued call runs, not when it was posted.
            onActive(manager_.active());
            reposition(manager_.targetFrame());
        },
        Qt::QueuedConnection);
}

VazazPanelController::~VazazPanelController() {
    manager_.setMarker({});
    // The view is made without a parent, so it is deleted here; the `QPointer` is null if it is
    // already gone.
    delete view_.data();
}

QWidget *VazazPanelController::panel() const {
    return view_;
}

void VazazPanelController::onActive(bool active) {
    if (active) {
        show();
    } else if (view_) {
        view_->hide();
    }
}

void VazazPanelController::show() {
    if (!view_) {
        view_ = new VazazPanelView(manager_, x11::connection() != nullptr, theme_);
        view_->setObjectName(QStringLiteral("coachingPanel"));
        view_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        view_->setAttribute(Qt::WA_ShowWithoutActivating);
        view_->setWindowTitle(QStringLiteral("Vazaz"));
        if (!x11::compositorRunning()) {
            // Without a compositor nothing is see-through: the window takes
            // the card's rounded shape instead.
            QPainterPath card;
            card.addRoundedRect(QRectF(view_->rect()), 16, 16);
            view_->setMask(QRegion(card.toFillPolygon().toPolygon()));
        }
        // Asking for `winId` creates the native window, so it comes after the flags, which could
        // replace that window.
        x11::showOnAllDesktops(static_cast<quint32>(view_->winId()));
    }
    // Frames that came before the view existed were dropped by `reposition`, so the current one is
    // applied before the panel appears.
    reposition(manager_.targetFrame());
    view_->show();
    view_->raise();
}

void VazazPanelController::reposition(const std::optional<QRectF> &targetFrame) {
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!view_ || screens.isEmpty()) {
        return;
    }
    QScreen *main = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen() : screens.first();
    const QSizeF size = view_->size();
    QPointF origin;
    if (!targetFrame) {
        const QRectF screen = main->geometry();
        // With no target, the panel sits near the main screen's right edge, centred in height: a
        // 300 by 400 panel on a 1920 by 1080 screen goes to 1560, 340.
        origin = QPointF(screen.right() - size.width() - kRightEdgeGap, screen.center().y() - size.height() * 0.5);
    } else {
        // Null when the target's centre lies on no screen; the main screen then stands in.
        QScreen *onScreen = QGuiApplication::screenAt(targetFrame->center().toPoint());
        const QRectF screen = (onScreen ? onScreen : main)->geometry();
        origin = WindowCapture::panelOrigin(*targetFrame, size, screen, kTargetGap);
    }
    view_->move(origin.toPoint());
}

void VazazPanelController::setTheme(const Theme &theme) {
    // Kept even without a view, so a panel made later starts in the current theme.
    theme_ = theme;
    if (view_) {
        view_->setTheme(theme_);
    }
}

} // namespace korvane
