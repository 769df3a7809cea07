/*
 * Strokes a green rounded outline with a glow whose strength swings back and forth, and fades the
 * whole in and out. Two animations drive it: m_breath feeds m_pulse, which lookAt() turns into
 * glow and opacity, and m_fade feeds m_fadeOpacity, which scales the result. setShown() starts the
 * fade, while the show and hide events start and stop the breath.
 */
#include "Views/SupervisionBorder.h"

#include "Views/ColorOpacity.h"
#include "Views/Theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace korvane {

SupervisionBorder::SupervisionBorder(qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_cornerRadius(cornerRadius), m_breath(new QVariantAnimation(this)),
      m_fade(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    // One loop is a breath out and back; each way is eased in and out.
    m_breath->setStartValue(0.0);
    // The value runs from 0 to 2 and is folded at 1: 1.5 gives 0.5 on the way back, so the loop's
    // end meets its start without a jump.
    m_breath->setEndValue(2.0);
    m_breath->setDuration(2 * kBreathMs);
    m_breath->setLoopCount(-1);
    connect(m_breath, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        m_pulse = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(t <= 1 ? t : 2 - t);
        update();
    });

    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fadeOpacity = value.toDouble();
        update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // Hiding waits for the fade's end, and m_wanted tells a finished fade-out from a finished
        // fade-in.
        if (!m_wanted) {
            hide();
        }
    });
}

bool SupervisionBorder::isBreathing() const {
    return m_breath->state() == QAbstractAnimation::Running;
}

SupervisionBorder::Look SupervisionBorder::lookAt(qreal pulse) {
    const auto between = [pulse](qreal calm, qreal bright) { return calm + (bright - calm) * pulse; };
    return {between(0.25, 0.7), between(3, 7), between(0.75, 1)};
}

void SupervisionBorder::setShown(bool shown) {
    if (shown == m_wanted) {
        return;
    }
    m_wanted = shown;
    m_fade->stop();
    // Starting from the present opacity lets a reversal in mid-fade turn round without a jump.
    m_fade->setStartValue(m_fadeOpacity);
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    // The card keeps its overlays in order; showing leaves the stacking
    // alone.
    if (shown) {
        // The widget must be visible before the fade, or nothing of it would be seen.
        show();
    }
    m_fade->start();
}

void SupervisionBorder::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_pulse = 0;
    m_breath->start();
}

void SupervisionBorder::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_breath->stop();
    m_pulse = 0;
}

void SupervisionBorder::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look look = lookAt(m_pulse);
    painter.setOpacity(look.opacity * m_fadeOpacity);
    const QColor green = Theme(ColorScheme::dark).color(ThemeColor::green);

    // The stroke is centred on its path, so the path lies half a line width inside; the outer edge
    // then follows the card's own corner.
    const qreal inset = kLineWidth / 2;
    const QRectF outline = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const qreal radius = std::max<qreal>(0, m_cornerRadius - inset);
    QPainterPath path;
    path.addRoundedRect(outline, radius, radius);

    // The glow: wider, fainter strokes of the same line, fading outwards;
    // what falls outside the card is clipped by it.
    constexpr int kRings = 3;
    // Widest and faintest first. In the calm look the rings are 8, 6 and 4 wide with opacities of
    // about 0.06, 0.08 and 0.125; their overlap makes the glow strongest at the line.
    for (int ring = kRings; ring >= 1; --ring) {
        QPen glow(withOpacity(green, look.glowOpacity / (ring + 1)), kLineWidth + ring * look.glowRadius * 2 / kRings);
        painter.strokePath(path, glow);
    }
    painter.strokePath(path, QPen(green, kLineWidth));
}

} // namespace korvane
