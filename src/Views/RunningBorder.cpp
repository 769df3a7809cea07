/*
 * Draws a faint rounded outline with a brighter conical-gradient stroke on top, turned by a clock
 * reading. Showing the widget starts a timer that only requests repaints; each paint asks the
 * clock for the time and derives the angle from it, so late or dropped ticks never make the light
 * drift. Hiding stops the timer.
 */
#include "Views/RunningBorder.h"

#include "Views/ColorOpacity.h"

#include <QConicalGradient>
#include <QDateTime>
#include <QPainter>

#include <array>
#include <cmath>

namespace korvane {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 kReferenceMs = 978307200000;

// A pen straddles its path, so the path moves in by half the width to keep the whole stroke inside
// the rectangle. At width 1.6 and corner radius 10, the inset is 0.8 and the radius 9.2.
void strokeInside(QPainter &painter, const QRectF &rect, qreal cornerRadius, qreal width, const QBrush &brush) {
    const qreal inset = width / 2;
    const QRectF edge = rect.adjusted(inset, inset, -inset, -inset);
    const qreal radius = std::max<qreal>(0, cornerRadius - inset);
    painter.setPen(QPen(brush, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(edge, radius, radius);
}

} // namespace

double RunningBorder::wallClock() {
    return double(QDateTime::currentMSecsSinceEpoch() - kReferenceMs) / 1000.0;
}

RunningBorder::RunningBorder(qreal cornerRadius, const QColor &color, QWidget *parent)
    : QWidget(parent), cornerRadius_(cornerRadius), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void RunningBorder::setColor(const QColor &color) {
    if (color != color_) {
        color_ = color;
        update();
    }
}

double RunningBorder::angleAt(double seconds) {
    if (!std::isfinite(seconds)) {
        return 0;
    }
    // At 3 s, 3 / 2.4 is 1.25 turns, the fraction 0.25 gives 90 degrees. fmod keeps the sign, so
    // -0.6 s gives -0.25, lifted to 0.75, or 270 degrees.
    double phase = std::fmod(seconds / kTurnSeconds, 1.0);
    if (phase < 0) {
        phase += 1;
    }
    return phase * 360;
}

void RunningBorder::paint(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color,
                          double seconds) {
    painter.setRenderHint(QPainter::Antialiasing);
    strokeInside(painter, rect, cornerRadius, 1, withOpacity(color, 0.22));
    // Qt's conical gradient turns anticlockwise from its angle; the light
    // turns clockwise, so the angle is negated. The stops are symmetric, so
    // their order needs no reversing.
    QConicalGradient light(rect.center(), -angleAt(seconds));
    // Seven stops lie a sixth of a turn apart.
    static constexpr std::array<double, 7> kStops{0, 0, 0.9, 1.0, 0.9, 0, 0};
    for (size_t i = 0; i < kStops.size(); ++i) {
        light.setColorAt(double(i) / double(kStops.size() - 1), withOpacity(color, kStops[i]));
    }
    strokeInside(painter, rect, cornerRadius, 1.6, QBrush(light));
}

void RunningBorder::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), cornerRadius_, color_, clock_());
}

void RunningBorder::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    frames_.start();
}

void RunningBorder::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    frames_.stop();
}

} // namespace korvane
