/*
 * Draws a heartbeat trace that sweeps across a widget, or a still dotted line when inactive.
 * phaseAt() turns the clock into a position within the period, beat() turns that into geometry and
 * draw() paints it. The timer only asks for repaints, so a late tick costs a frame without
 * shifting the beat. It runs only while the line is both active and visible.
 */
#include "Views/VitalsLine.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace korvane {

namespace {

// The beat's points around its centre: a small bump, the dip before the
// spike, the spike, the dip after it and the return to the baseline. The y
// offsets are in shares of the height unless `absolute` says points.
struct BeatPoint {
    double dx;
    double dy;
    bool absolute;
};

constexpr BeatPoint kBeatPoints[] = {
    {-14, 0, true}, {-8, -2, true}, {-4, 0.42, false}, {0, -0.46, false}, {4, 0.18, false}, {8, 0, true}, {14, 0, true},
};

// Has to match the spike's -0.46 in kBeatPoints, or the dot leaves the peak.
constexpr double kSpikeRise = 0.46;
constexpr double kVitalsDotDiameter = 4;
// The beat enters 30 left of the frame and leaves 30 right of it.
constexpr double kSweepOverhang = 30;

} // namespace

VitalsLine::Beat VitalsLine::beat(QSizeF size, double phase) {
    const double w = size.width();
    const double h = size.height();
    Beat frame;
    // Written as a negated test so that a NaN width is refused too.
    if (!(w > 0)) {
        return frame;
    }
    const double mid = h * 0.5;
    // A width of 100 puts the centre at -30 for phase 0, 50 for 0.5 and 130 for 1. The beat
    // reaches 14 to either side, so both ends show a flat line and the wrap is seamless.
    const double cx = (w + 2 * kSweepOverhang) * phase - kSweepOverhang;
    frame.trace.append(QPointF(0, mid));
    double last = 0;
    for (const BeatPoint &point : kBeatPoints) {
        const double x = cx + point.dx;
        // Points outside the frame are dropped; after the loop the trace goes straight to the
        // baseline at the last one kept.
        if (x > 0 && x < w) {
            frame.trace.append(QPointF(x, mid + (point.absolute ? point.dy : point.dy * h)));
            last = x;
        }
    }
    frame.trace.append(QPointF(last, mid));
    frame.trace.append(QPointF(w, mid));
    if (cx > 0 && cx < w) {
        const double r = kVitalsDotDiameter / 2;
        frame.dot = QRectF(cx - r, mid - kSpikeRise * h - r, kVitalsDotDiameter, kVitalsDotDiameter);
    }
    return frame;
}

// Depends on the clock alone, so lines painted at the same moment beat in step.
double VitalsLine::phaseAt(double unixSeconds) {
    return std::fmod(unixSeconds, kPeriodSeconds) / kPeriodSeconds;
}

VitalsLine::VitalsLine(bool active, const QColor &color, QWidget *parent)
    : QWidget(parent), active_(active), color_(color), frames_(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    frames_->setInterval(kFrameIntervalMs);
    connect(frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void VitalsLine::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    // Activating a hidden line must not start the timer; showEvent() does that later.
    followVisibility(isVisible());
    update();
}

void VitalsLine::setColor(const QColor &color) {
    if (color != color_) {
        color_ = color;
        update();
    }
}

bool VitalsLine::isAnimating() const {
    return frames_->isActive();
}

void VitalsLine::followVisibility(bool shown) {
    if (active_ && shown) {
        frames_->start();
    } else {
        frames_->stop();
    }
}

void VitalsLine::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    followVisibility(true);
}

void VitalsLine::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    followVisibility(false);
}

void VitalsLine::draw(QPainter &painter, QSizeF size, double phase) const {
    if (!(size.width() > 0)) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!active_) {
        QPen dotted(color_, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt measures dashes in pen widths; the width is 1, so these are points.
        dotted.setDashPattern({1, 3});
        dotted.setMiterLimit(10);
        painter.setPen(dotted);
        painter.drawLine(QPointF(0, size.height() * 0.5), QPointF(size.width(), size.height() * 0.5));
        painter.restore();
        return;
    }
    const Beat frame = beat(size, phase);
    QPen pen(color_, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(frame.trace);
    if (frame.dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(*frame.dot);
    }
    painter.restore();
}

void VitalsLine::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    draw(painter, QSizeF(size()), phaseAt(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0));
}

} // namespace korvane
