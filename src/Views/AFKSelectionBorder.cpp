/*
 * Paints a marching dashed outline with a soft glow over a card, driven by two animations that
 * share the widget's state. The march writes the dash phase, the fade writes the opacity, and each
 * asks for a repaint, in which paintEvent turns both values into strokes. setShown only steers the
 * fade and shows the widget; the show and hide events start and stop the march, so the dashes also
 * restart when a parent brings the widget back.
 */
#include "Views/AFKSelectionBorder.h"

#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace korvane {

namespace {

constexpr qreal kOverallOpacity = 0.95;
constexpr qreal kGlowOpacity = 0.55;
constexpr qreal kGlowRadius = 5;

} // namespace

AFKSelectionBorder::AFKSelectionBorder(qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_cornerRadius(cornerRadius), m_march(new QVariantAnimation(this)),
      m_fade(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    // -13 draws the same dashes as 0, so the restart of each period is
    // invisible and the dashes travel steadily.
    m_march->setStartValue(0.0);
    m_march->setEndValue(-(kDash + kGap));
    m_march->setDuration(kMarchPeriodMs);
    m_march->setLoopCount(-1);
    connect(m_march, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toDouble();
        update();
    });

    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
    // Both directions of the fade end here, so the opacity reached tells them apart: 1 keeps the
    // widget, 0 hides it, which in turn stops the march.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_opacity <= 0) {
            hide();
        }
    });
}

bool AFKSelectionBorder::isMarching() const {
    return m_march->state() == QAbstractAnimation::Running;
}

void AFKSelectionBorder::setShown(bool shown) {
    // Stopping a fade part-way does not emit finished, so a reversed fade-out cannot hide the
    // border. The new fade starts from the opacity reached: reversed at 0.4, it runs from 0.4 to 1
    // without a jump.
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    if (shown) {
        show();
        raise();
    }
    m_fade->start();
}

QRectF AFKSelectionBorder::strokeRect(const QRectF &frame) {
    const qreal inset = kLineWidth / 2;
    return frame.adjusted(inset, inset, -inset, -inset);
}

void AFKSelectionBorder::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Each border starts from phase 0.
    m_phase = 0;
    m_march->start();
}

void AFKSelectionBorder::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // An endless animation would otherwise go on asking for repaints of a hidden widget.
    m_march->stop();
}

void AFKSelectionBorder::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kOverallOpacity * m_opacity);
    const QColor blue = Theme(ColorScheme::dark).color(ThemeColor::blue);
    QPainterPath path;
    const QRectF outline = strokeRect(rect());
    // The line runs half its width inside the edge, so its radius shrinks by as much: a card
    // radius of 12 gives 11. A square card stays at 0 rather than going negative.
    const qreal radius = std::max<qreal>(0, m_cornerRadius - kLineWidth / 2);
    path.addRoundedRect(outline, radius, radius);

    QPen pen(blue, kLineWidth, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt measures dashes in line widths.
    pen.setDashPattern({kDash / kLineWidth, kGap / kLineWidth});
    pen.setDashOffset(m_phase / kLineWidth);

    // The glow: the same dashes, wider and fainter, fading outwards. The part
    // outside the widget's own frame is clipped by the card.
    for (int ring = 3; ring >= 1; --ring) {
        QPen glow = pen;
        // Rings 3, 2 and 1 are 12, about 8.7 and about 5.3 wide. The widest is drawn first and is
        // the faintest, at 0.55 / 4 against 0.55 / 2 for the innermost. Pattern and offset are
        // divided by each ring's own width, so that the dashes stay 7 long and in step with the
        // sharp line.
        glow.setWidthF(kLineWidth + ring * kGlowRadius * 2.0 / 3.0);
        glow.setDashPattern({kDash / glow.widthF(), kGap / glow.widthF()});
        glow.setDashOffset(m_phase / glow.widthF());
        glow.setColor(withOpacity(blue, kGlowOpacity / (ring + 1)));
        painter.strokePath(path, glow);
    }
    painter.strokePath(path, pen);
}

} // namespace korvane
