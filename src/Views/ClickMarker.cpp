/*
 * Flashes a ring with a crosshair and a dot at a point on the screen, in a small window that
 * removes itself. flash() creates the window, centres it on the point and picks one of two
 * endings: a fade where a compositor runs, or a window cut to shape that just closes after the
 * same time. Both endings close the window, and closing deletes it.
 */
#include "Views/ClickMarker.h"

#include "Services/SystemAppearance.h"
#include "Services/X11Connection.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QBitmap>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace korvane::ClickMarker {

namespace {

constexpr int kFadeDelayMs = 50;
constexpr int kFadeMs = 450;
constexpr double kRingDiameter = 36;
constexpr double kDotDiameter = 6;

class RingView final : public QWidget {
public:
    RingView() {
        // The marker must not disturb what it points at: input passes through it, it takes no
        // focus, and the window manager is bypassed so that it is left where it was put.
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
                       Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The marker owns its own end, so a caller of flash() should hold the returned pointer
        // only in a way that notices deletion.
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedSize(kSize, kSize);
    }

    // Kept apart from paintEvent() so that cutToDrawing() can run the same drawing into an image
    // and get a mask that matches it.
    void drawMarker(QPainter &painter) const {
        const Theme theme(SystemAppearance::schemeOfPalette(QApplication::palette()));
        QColor red = theme.color(ThemeColor::red);
        const QPointF c(kSize / 2.0, kSize / 2.0);
        painter.setRenderHint(QPainter::Antialiasing);

        red.setAlphaF(0.9f);
        painter.setPen(QPen(red, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, kRingDiameter / 2, kRingDiameter / 2);

        red.setAlphaF(0.7f);
        painter.setPen(QPen(red, 1.5));
        const double half = kSize / 2.0;
        painter.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - half), QPointF(c.x(), c.y() + half));

        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(ThemeColor::yellow));
        painter.drawEllipse(c, kDotDiameter / 2, kDotDiameter / 2);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        drawMarker(painter);
    }
};

// Without a compositor a window cannot be see-through: it is cut to the
// shape of its drawing instead.
void cutToDrawing(RingView &marker) {
    QImage drawing(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    drawing.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read for the mask.
        QPainter painter(&drawing);
        marker.drawMarker(painter);
    }
    marker.setMask(QBitmap::fromImage(drawing.createAlphaMask()));
}

} // namespace

// Returns null when there is no screen to show the marker on.
QWidget *flash(QPointF globalPoint) {
    if (QGuiApplication::screens().isEmpty()) {
        return nullptr;
    }
    auto *marker = new RingView;
    const bool compositing = x11::compositorRunning();
    // Translucency or the mask is settled before show(), when the native window is made.
    if (compositing) {
        marker->setAttribute(Qt::WA_TranslucentBackground);
    } else {
        cutToDrawing(*marker);
    }
    marker->move(QPointF(globalPoint.x() - kSize / 2.0, globalPoint.y() - kSize / 2.0).toPoint());
    marker->show();
    if (!compositing) {
        // Closes after 50 + 450 = 500 ms, as long as the delay and the fade take together.
        QTimer::singleShot(kFadeDelayMs + kFadeMs, marker, &QWidget::close);
        return marker;
    }
    // With the marker as context, the timer's call is dropped if the marker is gone by then.
    QTimer::singleShot(kFadeDelayMs, marker, [marker] {
        auto *fade = new QPropertyAnimation(marker, "windowOpacity", marker);
        fade->setDuration(kFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        QObject::connect(fade, &QPropertyAnimation::finished, marker, &QWidget::close);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
    return marker;
}

} // namespace korvane::ClickMarker
