/*
 * Draws a sliding on/off switch and keeps its knob in step with the checked state. A flip sends
 * `toggled`, which runs the slide animation; each animated value lands in `position_` and asks for
 * a repaint, and painting derives both the track colour and the knob's place from that one number.
 */
#include "Views/ToggleSwitch.h"

#include "Views/ColorOpacity.h"
#include "Views/MotionAnimation.h"

#include <QPainter>
#include <QVariantAnimation>

namespace korvane {

namespace {

constexpr double kSlideSeconds = 0.15;
constexpr qreal kKnobInset = 2;

} // namespace

ToggleSwitch::ToggleSwitch(const QColor &tint, QWidget *parent)
    : QAbstractButton(parent), tint_(tint), slide_(new QVariantAnimation(this)) {
    setCheckable(true);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        position_ = value.toReal();
        update();
    });
    // The knob follows every change of the state, whoever made it; a change
    // while hidden needs no slide.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (isVisible()) {
            // The slide starts from where the knob is now, so a flip halfway through turns back
            // without a jump.
            runMotion(*slide_, position_, on ? 1.0 : 0.0, Motion::easeOut(kSlideSeconds));
        } else {
            // Stopped first, or a slide still running would overwrite the position set next.
            slide_->stop();
            position_ = on ? 1.0 : 0.0;
        }
    });
}

void ToggleSwitch::setTint(const QColor &tint) {
    if (tint != tint_) {
        tint_ = tint;
        update();
    }
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    const QColor offTrack = withOpacity(palette().color(QPalette::WindowText), 0.18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixed(offTrack, tint_, position_));
    painter.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 2 * kKnobInset;
    // At 38 by 22 the track is 37 by 21, the knob 17 and the travel 37 - 4 - 17 = 16, so the
    // knob's left edge runs from 2.5 to 18.5.
    const qreal travel = track.width() - 2 * kKnobInset - knob;
    const QRectF knobRect(track.left() + kKnobInset + travel * position_, track.top() + kKnobInset, knob, knob);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
    painter.drawEllipse(knobRect.translated(0, 0.75));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
}

} // namespace korvane
