#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace korvane::test {

// Counts the paint events a widget gets and the region of each.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget *widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintLog() override {
        if (widget_) {
            widget_->removeEventFilter(this);
        }
    }
    QList<QRegion> regions;
    // Resizes and moves seen: each repaints the widget whole.
    int geometryChanges = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            regions.append(static_cast<QPaintEvent *>(event)->region());
        } else if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            ++geometryChanges;
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
};

} // namespace korvane::test
