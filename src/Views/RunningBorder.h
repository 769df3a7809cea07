#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPainter;

namespace korvane {

// A rounded border with a light running around it: a faint edge in the
// colour, and over it a brighter edge lit along two thirds of the way round,
// the lit part turning once every 2.4 s. Every border shown at the same moment
// has its light at the same angle, because the angle comes from the clock.
// It repaints about once a frame, and only while it is on screen.
class RunningBorder : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTurnSeconds = 2.4;
    static constexpr int kFrameMs = 16;
    // Seconds since 1 January 2001, 00:00 UTC.
    using Clock = std::function<double()>;
    static double wallClock();

    RunningBorder(qreal cornerRadius, const QColor &color, QWidget *parent = nullptr);

    void setClock(Clock clock) { clock_ = std::move(clock); }
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    bool isAnimating() const { return frames_.isActive(); }

    // Where the light starts at `seconds`, in degrees clockwise from the
    // right-hand middle, from 0 up to 360.
    static double angleAt(double seconds);
    // The border over `rect` as it looks at `seconds`.
    static void paint(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal cornerRadius_;
    QColor color_;
    Clock clock_ = &RunningBorder::wallClock;
    QTimer frames_;
};

} // namespace korvane
