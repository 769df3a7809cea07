/*
 * Reports a finished left click anywhere in a widget tree by way of one event filter. The
 * constructor puts the filter on the target and its present descendants, and the filter extends
 * the watch to children added later. Press, move and release share `pressed_` and `pressAt_`: a
 * press arms the tap, moving too far disarms it, and a release while armed runs the callback.
 */
#include "Views/PaneFocusTap.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QWidget>

namespace korvane {

PaneFocusTap::PaneFocusTap(QWidget *target, std::function<void()> onFocus)
    : QObject(target), target_(target), onFocus_(std::move(onFocus)) {
    watch(target);
}

void PaneFocusTap::watch(QObject *object) {
    if (!object->isWidgetType()) {
        return;
    }
    object->installEventFilter(this);
    for (QObject *child : object->children()) {
        watch(child);
    }
}

bool PaneFocusTap::eventFilter(QObject *, QEvent *event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Content that arrives later (a terminal made on first display, a
        // card swapped in) is watched as well.
        watch(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            pressed_ = true;
            pressAt_ = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        }
        break;
    case QEvent::MouseMove:
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 4 down is already a drag.
        if (pressed_ && (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - pressAt_).manhattanLength() >=
                            QApplication::startDragDistance()) {
            pressed_ = false;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (pressed_ && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // An ignored release travels on to the parent widget, which is watched too. Clearing
            // the flag before the callback makes one click count once.
            pressed_ = false;
            if (enabled_ && onFocus_) {
                onFocus_();
            }
        }
        break;
    default:
        break;
    }
    return false; // never takes the event
}

} // namespace korvane
