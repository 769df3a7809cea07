/*
 * Draws a symbol at the centre of a filled circle whose size follows a looping animation. The
 * animation writes phase_ and asks for a repaint; circleScale turns phase_ into a scale between
 * the look's two, and paintEvent draws the circle at that scale. The animation is started in
 * showEvent, so a badge not yet shown stays at rest.
 */
#include "Views/BreathingBadge.h"

#include "Views/SymbolLabel.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace korvane {

BreathingBadge::BreathingBadge(const Look &look, QWidget *parent)
    : QWidget(parent), look_(look), symbol_(new SymbolLabel(look.symbol, look.symbolSize, look.tint, this)),
      breath_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Room for the fullest circle, which is drawn beyond the badge's frame.
    const int edge = static_cast<int>(std::ceil(look.diameter * std::max<qreal>(1, look.fullScale)));
    setFixedSize(edge, edge);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(symbol_, 0, Qt::AlignCenter);
    // One loop is a breath in and out; the easing applies to each way.
    breath_->setStartValue(0.0);
    breath_->setEndValue(2.0);
    breath_->setLoopCount(-1);
    connect(breath_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        // Folds the loop's second half back on itself: t = 0.5 on the way out and t = 1.5 on the
        // way back both ease at 0.5, and the circle is fullest at t = 1.
        phase_ = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(t <= 1 ? t : 2 - t);
        update();
    });
}

void BreathingBadge::setLook(const Look &look) {
    if (look == look_) {
        return;
    }
    look_ = look;
    symbol_->setSymbol(look.symbol);
    symbol_->setTint(look.tint);
    // A running breath keeps its phase, so the circle does not jump to rest halfway through.
    if (!isBreathing()) {
        phase_ = 0;
    }
    update();
}

qreal BreathingBadge::circleScale() const {
    return look_.restScale + (look_.fullScale - look_.restScale) * phase_;
}

bool BreathingBadge::isBreathing() const {
    return breath_->state() == QAbstractAnimation::Running;
}

void BreathingBadge::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!isBreathing() && look_.secondsEachWay > 0 && look_.restScale != look_.fullScale) {
        // A loop covers both ways, hence twice the seconds in milliseconds: 1.5 s each way makes
        // 3000.
        breath_->setDuration(static_cast<int>(std::lround(look_.secondsEachWay * 2000)));
        breath_->start();
    }
}

void BreathingBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look_.fill);
    const qreal radius = look_.diameter * circleScale() / 2;
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
}

} // namespace korvane
