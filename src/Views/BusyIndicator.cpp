/*
 * Animates a ring of spokes with a timer that advances phase_ and repaints. The show and hide
 * events start and stop the timer, and paintEvent derives the strength of each spoke from its
 * distance behind phase_.
 */
#include "Views/BusyIndicator.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace korvane {

BusyIndicator::BusyIndicator(Size size, const QColor &tint, QWidget *parent)
    : QWidget(parent), size_(size), tint_(tint), timer_(new QTimer(this)) {
    setFixedSize(edge(size), edge(size));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Integer division gives 83 ms a step, so a full turn takes 996 ms.
    timer_->setInterval(kTurnMs / kSpokes);
    connect(timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % kSpokes;
        update();
    });
}

int BusyIndicator::edge(Size size) {
    return size == Size::small ? 16 : 32;
}

void BusyIndicator::setTint(const QColor &tint) {
    if (tint != tint_) {
        tint_ = tint;
        update();
    }
}

bool BusyIndicator::isSpinning() const {
    return timer_->isActive();
}

QSize BusyIndicator::sizeHint() const {
    return {edge(size_), edge(size_)};
}

void BusyIndicator::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    timer_->start();
}

void BusyIndicator::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void BusyIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = tint_.isValid() ? tint_ : palette().color(QPalette::WindowText);
    const qreal radius = std::min(width(), height()) / 2.0;
    const qreal spokeWidth = radius * 0.18;
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(ink, spokeWidth, Qt::SolidLine, Qt::RoundCap);
    // Alpha falls evenly from full to a quarter. At phase 0, spoke 0 is 0 behind and spoke 1 is 11
    // behind, which makes 1 - 0.75 * 11 / 11 = 0.25.
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the phase is full strength; those behind it fade.
        const int behind = (phase_ - i + kSpokes) % kSpokes;
        QColor color = ink;
        color.setAlphaF(static_cast<float>(ink.alphaF() * (1.0 - 0.75 * behind / (kSpokes - 1.0))));
        pen.setColor(color);
        painter.setPen(pen);
        // The quarter turn back puts spoke 0 at the top; y grows downwards, so higher indices run
        // clockwise.
        const qreal angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // Stops half a pen width short because the round cap adds that much, which ends the spoke
        // at the radius.
        painter.drawLine(direction * radius * 0.45, direction * (radius - spokeWidth / 2));
    }
}

} // namespace korvane
