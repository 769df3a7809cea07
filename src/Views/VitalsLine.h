#pragma once

#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QTimer;

namespace korvane {

// The small monitor trace that says autonomous mode is alive. Active, a
// heartbeat sweeps left to right along a baseline once every 2.4 s, with a
// dot on the spike's tip; inactive, it is a still dotted line. The beat's
// place follows the wall clock alone, so every trace on screen beats in step
// however late it appeared.
class VitalsLine : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPeriodSeconds = 2.4;
    // At most 30 frames a second, and only while active and on screen.
    static constexpr int kFrameIntervalMs = 33;

    // One frame of the beat: the trace to stroke and, while the spike is
    // inside the frame, the dot on its tip.
    struct Beat {
        QPolygonF trace;
        std::optional<QRectF> dot;

        bool operator==(const Beat &) const = default;
    };

    // The frame for a canvas of `size` at `phase` (0 up to 1): a pure
    // function, empty for a canvas without width.
    static Beat beat(QSizeF size, double phase);
    // The sweep's phase at a moment given in Unix seconds. The Unix and the
    // 2001 reference epochs lie a whole number of periods apart, so either
    // clock gives the same phase.
    static double phaseAt(double unixSeconds);

    VitalsLine(bool active, const QColor &color, QWidget *parent = nullptr);

    bool isActive() const { return active_; }
    void setActive(bool active);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    // Whether the frame timer runs.
    bool isAnimating() const;

    // Draws one frame (the beat at `phase`, or the still line while
    // inactive) into `painter` over a canvas of `size`.
    void draw(QPainter &painter, QSizeF size, double phase) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followVisibility(bool shown);

    bool active_;
    QColor color_;
    QTimer *frames_;
};

} // namespace korvane
