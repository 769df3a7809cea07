/*
 * Paints a filled circle whose opacity follows a looping animation. The animation runs from 0 to
 * 2, and each value is folded into a there-and-back progress, eased, stored as the opacity and
 * followed by a repaint request. Show and hide events start and stop it, so painting just reads
 * the last stored opacity.
 */
#include "Views/RunningDot.h"

#include "Views/ColorOpacity.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace korvane {

RunningDot::RunningDot(const QColor &color, QWidget *parent)
    : QWidget(parent), color_(color), swing_(new QVariantAnimation(this)) {
    setFixedSize(kDiameter, kDiameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One loop is there and back; the easing applies to each way alone.
    swing_->setStartValue(0.0);
    swing_->setEndValue(2.0);
    swing_->setDuration(2 * kHalfSwingMs);
    swing_->setLoopCount(-1);
    connect(swing_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal position = value.toReal();
        // Past 1 the value folds back: 1.5 becomes 0.5, which eases to 0.5 and gives 0.35 + 0.65 *
        // 0.5 = 0.675.
        const qreal way = position <= 1 ? position : 2 - position;
        opacity_ = kDim + (1 - kDim) * QEasingCurve(QEasingCurve::InOutSine).valueForProgress(way);
        update();
    });
}

void RunningDot::setColor(const QColor &color) {
    if (color != color_) {
        color_ = color;
        update();
    }
}

bool RunningDot::isPulsing() const {
    return swing_->state() == QAbstractAnimation::Running;
}

void RunningDot::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color_, opacity_));
    // The shorter side sets the diameter, which keeps the dot round and centred.
    const qreal edge = std::min(width(), height());
    painter.drawEllipse(QRectF((width() - edge) / 2, (height() - edge) / 2, edge, edge));
}

void RunningDot::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!isPulsing()) {
        swing_->start();
    }
}

void RunningDot::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    swing_->stop();
}

} // namespace korvane
