/*
 * Draws a short text logo at a size fixed by its own font. Measuring and painting both go through
 * markFont and text, so the size hint fits what is drawn.
 */
#include "Views/OrvikWordmark.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace korvane {

namespace {

// Letters sit a little tighter than the font's own spacing.
constexpr qreal kTracking = -0.5;

} // namespace

OrvikWordmark::OrvikWordmark(qreal pointSize, const QColor &color, QWidget *parent)
    : QWidget(parent), m_pointSize(pointSize), m_color(color) {
    // Screen readers say the name, not the drawn lower-case text with its dot.
    setAccessibleName(QStringLiteral("Orvik"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void OrvikWordmark::setPointSize(qreal pointSize) {
    if (pointSize == m_pointSize) {
        return;
    }
    m_pointSize = pointSize;
    // The size hint depends on the point size, so the layout must ask again; setColor needs only a
    // repaint.
    updateGeometry();
    update();
}

void OrvikWordmark::setColor(const QColor &color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    update();
}

QString OrvikWordmark::text() const {
    return tr("orvik.");
}

QFont OrvikWordmark::markFont() const {
    QFont font = this->font();
    // Qt rejects point sizes of zero or less, so those fall back to 1.
    font.setPointSizeF(m_pointSize > 0 ? m_pointSize : 1.0);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return font;
}

QSize OrvikWordmark::sizeHint() const {
    const QFontMetricsF metrics(markFont());
    // Rounded up with a spare pixel against clipping: an advance of 61.2 gives 63.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 1,
                 static_cast<int>(std::ceil(metrics.height())));
}

void OrvikWordmark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(markFont());
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace korvane
