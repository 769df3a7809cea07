/*
 * Paints a row of rounded bars in which one is wide and the rest narrow, and animates the wide one
 * to another index. setCurrent() changes current_ at once, while position_ follows through the
 * animation, and painting uses position_ alone.
 */
#include "Views/StepCapsules.h"

#include "Models/Motion.h"
#include "Views/ColorOpacity.h"
#include "Views/MotionAnimation.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace korvane {

StepCapsules::StepCapsules(const Look &look, int current, QWidget *parent)
    : QWidget(parent), look_(look), current_(current), position_(current), move_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(move_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        position_ = value.toReal();
        update();
    });
}

void StepCapsules::setColors(const QColor &currentFill, const QColor &otherFill) {
    look_.currentFill = currentFill;
    look_.otherFill = otherFill;
    update();
}

void StepCapsules::setCurrent(int index) {
    if (index == current_) {
        return;
    }
    current_ = index;
    // Starts from position_, not from the old index, so a change in mid-move carries on from where
    // the wide bar stands.
    runMotion(*move_, position_, qreal(index), Motion::spring(0.3, 0.825));
}

QSize StepCapsules::sizeHint() const {
    const qreal width =
        look_.currentWidth + (look_.count - 1) * look_.otherWidth + std::max(0, look_.count - 1) * look_.spacing;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(look_.height))};
}

void StepCapsules::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    qreal x = 0;
    for (int i = 0; i < look_.count; ++i) {
        // 1 for the current step, falling to 0 one step away.
        const qreal weight = std::clamp(1 - std::abs(position_ - i), 0.0, 1.0);
        // Neighbours share the weight, so the row keeps its length during a move. At position 1.25
        // with the default look, step 1 is 7 + 13 × 0.75 = 16.75 wide and step 2 is 10.25,
        // together the resting 20 + 7.
        const qreal width = look_.otherWidth + (look_.currentWidth - look_.otherWidth) * weight;
        painter.setBrush(mixed(look_.otherFill, look_.currentFill, weight));
        const qreal radius = look_.height / 2;
        painter.drawRoundedRect(QRectF(x, 0, width, look_.height), radius, radius);
        x += width + look_.spacing;
    }
}

} // namespace korvane
