/*
 * Paints a circle that grows and shrinks around a still symbol, driven by one looping animation.
 * Each tick stores a new scale and asks for a repaint, and painting reads that scale together with
 * the fixed look. The animation starts on show and stops on hide, so a hidden mark causes no
 * ticks.
 */
#include "Views/PulsingMark.h"

#include "Views/IconRegistry.h"
#include "Views/SymbolLabel.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace korvane {

PulsingMark::PulsingMark(const Look &look, QWidget *parent)
    : QWidget(parent), look_(look), scale_(look.smallScale), swing_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Leaves room for the circle at its largest: 44 times 1.12 is 49.28, which rounds up to 50.
    const int edge = int(std::ceil(look_.diameter * std::max(look_.largeScale, 1.0)));
    setFixedSize(edge, edge);
    // One swing up and back is a loop: ease in and out each way.
    swing_->setDuration(2 * kHalfSwingMs);
    swing_->setLoopCount(-1);
    swing_->setStartValue(0.0);
    swing_->setEndValue(1.0);
    connect(swing_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        // Folds one loop into a way up and a way back: t of 0.25 and 0.75 both give 0.5, which
        // with the default scales is 1.04.
        const qreal way = t < 0.5 ? t * 2 : (1 - t) * 2;
        const qreal eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(way);
        scale_ = look_.smallScale + (look_.largeScale - look_.smallScale) * eased;
        update();
    });
}

bool PulsingMark::isPulsing() const {
    return swing_->state() == QAbstractAnimation::Running;
}

QSize PulsingMark::sizeHint() const {
    return size();
}

void PulsingMark::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    swing_->start();
}

void PulsingMark::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    swing_->stop();
}

void PulsingMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = look_.diameter * scale_ / 2;
    painter.setBrush(look_.fill);
    painter.drawEllipse(centre, outer, outer);
    if (look_.innerCircle) {
        const qreal inner = look_.innerCircle->first / 2;
        painter.setBrush(look_.innerCircle->second);
        painter.drawEllipse(centre, inner, inner);
    }
    const int edge = SymbolLabel::pixelSize(look_.symbolSize);
    // The pixmap is rendered for the screen's pixel ratio, so its full pixel rectangle is the
    // source and the logical square the target.
    const QPixmap symbol = IconRegistry::pixmap(look_.symbol, QSize(edge, edge), look_.tint, devicePixelRatioF());
    painter.drawPixmap(QRectF(centre.x() - edge / 2.0, centre.y() - edge / 2.0, edge, edge), symbol,
                       QRectF(symbol.rect()));
}

} // namespace korvane
