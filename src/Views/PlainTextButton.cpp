/*
 * Measures and paints a line of differently styled text runs as one button. `setRuns` stores the
 * runs and asks for a new layout and repaint; `sizeHint` and `paintEvent` then walk the same list
 * with the same font metrics, so the space asked for matches what is drawn.
 */
#include "Views/PlainTextButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace korvane {

PlainTextButton::PlainTextButton(const QList<Run> &runs, QWidget *parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setRuns(runs);
}

void PlainTextButton::setRuns(const QList<Run> &runs) {
    // Equal runs cost no layout or repaint. An empty list is let through even when nothing
    // changed.
    if (runs == runs_ && !runs.isEmpty()) {
        return;
    }
    runs_ = runs;
    QString joined;
    for (const Run &run : runs_) {
        joined += run.text;
    }
    setText(joined);
    updateGeometry();
    update();
}

QSize PlainTextButton::sizeHint() const {
    qreal width = 0;
    qreal height = 0;
    for (const Run &run : runs_) {
        const QFontMetricsF metrics(run.font);
        width += metrics.horizontalAdvance(run.text);
        height = std::max(height, metrics.height());
    }
    // Rounded up so that a fraction of a pixel is not cut off: a width of 41.2 asks for 42.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void PlainTextButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A pressed text dims, as a plain button's label does.
    if (isDown()) {
        painter.setOpacity(0.6);
    }
    // The runs share one baseline.
    qreal ascent = 0;
    for (const Run &run : runs_) {
        ascent = std::max(ascent, QFontMetricsF(run.font).ascent());
    }
    // Centres the line vertically when the button is taller than its hint: at height 30, with a
    // hint of 20 and an ascent of 15, the baseline is at 5 + 15 = 20.
    const qreal baseline = (height() - sizeHint().height()) / 2.0 + ascent;
    qreal x = 0;
    for (const Run &run : runs_) {
        painter.setFont(run.font);
        painter.setPen(run.ink);
        painter.drawText(QPointF(x, baseline), run.text);
        x += QFontMetricsF(run.font).horizontalAdvance(run.text);
    }
}

} // namespace korvane
