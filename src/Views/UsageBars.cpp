/*
 * Draws two thin usage bars: one with a single fill for a fraction, one split into coloured blocks
 * by count. The setters clean and store the values, and the pixel widths are worked out from the
 * current widget width at each paint, so resizing needs no extra step.
 */
#include "Views/UsageBars.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

QPainterPath capsulePath(const QRectF &rect) {
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

} // namespace

CostBar::CostBar(const QColor &track, const QColor &fill, QWidget *parent)
    : QWidget(parent), m_track(track), m_fill(fill) {
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CostBar::setFraction(double fraction) {
    // Checked before the clamp because NaN would pass through it, and NaN never equals the stored
    // value.
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (fraction != m_fraction) {
        m_fraction = fraction;
        update();
    }
}

double CostBar::fillWidth() const {
    return std::max(2.0, width() * m_fraction);
}

void CostBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    painter.fillPath(capsulePath(track), m_track);
    // The 2-pixel minimum is capped at the track, for a bar narrower than that.
    painter.fillPath(
        capsulePath(QRectF(track.left(), track.top(), std::min(fillWidth(), track.width()), track.height())), m_fill);
}

SegmentBar::SegmentBar(QWidget *parent) : QWidget(parent) {
    setFixedHeight(5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentBar::setSegments(const QList<Segment> &segments) {
    m_segments.clear();
    for (const Segment &segment : segments) {
        if (segment.count >= 1) {
            m_segments.append(segment);
        }
    }
    update();
}

QList<double> SegmentBar::blockWidths() const {
    double sum = 0;
    for (const Segment &segment : m_segments) {
        sum += static_cast<double>(segment.count);
    }
    // Counts here are at least 1, so a sum below 2 means one block of count 1, or none.
    const double divisor = sum < 2 ? 1 : sum;
    QList<double> widths;
    for (const Segment &segment : m_segments) {
        // At width 100, counts 30 and 10 give 75 and 25. A count of 1 in 1000 would give 0.1 and
        // is raised to 1.
        widths.append(std::max(1.0, width() * static_cast<double>(segment.count) / divisor));
    }
    return widths;
}

void SegmentBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounds the outer ends and cuts off whatever the gaps and minimum widths push past the edge.
    painter.setClipPath(capsulePath(QRectF(rect())));
    const QList<double> widths = blockWidths();
    double x = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        painter.fillRect(QRectF(x, 0, widths[i], height()), m_segments[i].color);
        x += widths[i] + 1;
    }
}

} // namespace korvane
