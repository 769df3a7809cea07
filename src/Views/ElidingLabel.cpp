/*
 * Fits one line of text to the label's width, first by shrinking the font if allowed, then by
 * eliding. The full text and the base font are kept apart from what QLabel holds, and elide()
 * works the shown text and font out afresh from them whenever the text, mode, scale, size or font
 * changes.
 */
#include "Views/ElidingLabel.h"

#include "Services/Text.h"
#include "Views/PlainToolTip.h"
#include "Views/WidgetColors.h"

#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace korvane {

ElidingLabel *ElidingLabel::line(const QString &text, const QFont &font, const QColor &ink, QWidget *parent) {
    auto *label = new ElidingLabel(parent);
    label->setFont(font);
    WidgetColors::setInk(label, ink);
    label->setFullText(text);
    return label;
}

ElidingLabel::ElidingLabel(QWidget *parent) : QLabel(parent), m_baseFont(font()) {
    setTextFormat(Qt::PlainText);
    // The width hint is ignored, so a long text can't widen the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString &text) {
    const QString shown = text::withoutDirectionalControls(text);
    if (shown == m_fullText && !shown.isEmpty()) {
        return;
    }
    m_fullText = shown;
    setToolTip(plainToolTip(shown));
    elide();
}

void ElidingLabel::setElideMode(Qt::TextElideMode mode) {
    if (mode != m_elideMode) {
        m_elideMode = mode;
        elide();
    }
}

void ElidingLabel::setMinimumScale(qreal scale) {
    scale = std::clamp(scale, 0.01, 1.0);
    if (scale != m_minimumScale) {
        m_minimumScale = scale;
        elide();
    }
}

QSize ElidingLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    // elide() itself sets the font; without the flag the shrunken font would become the base and
    // shrink again.
    if (event->type() == QEvent::FontChange && !m_scaling) {
        m_baseFont = font();
        elide();
    }
}

QFont ElidingLabel::scaledFont(qreal scale) const {
    QFont scaled = m_baseFont;
    // pixelSize() is -1 for a font set in points. The small addend keeps rounding errors from
    // costing a pixel: 100 * 0.29 comes out just under 29 and would floor to 28.
    if (m_baseFont.pixelSize() > 0) {
        scaled.setPixelSize(std::max(1, static_cast<int>(std::floor(m_baseFont.pixelSize() * scale + 1e-9))));
    } else {
        scaled.setPointSizeF(std::max(1.0, m_baseFont.pointSizeF() * scale));
    }
    return scaled;
}

void ElidingLabel::elide() {
    const qreal width = std::max(0, contentsRect().width());
    QFont wanted = m_baseFont;
    m_scale = 1;
    if (m_minimumScale < 1 && !m_fullText.isEmpty()) {
        const qreal natural = QFontMetricsF(m_baseFont).horizontalAdvance(m_fullText);
        if (natural > width) {
            // Glyphs do not shrink exactly in proportion: step down from the
            // proportional size until the text fits or the floor is reached.
            for (qreal scale = std::max(m_minimumScale, width / natural);; scale -= 0.02) {
                scale = std::max(scale, m_minimumScale);
                wanted = scaledFont(scale);
                m_scale = scale;
                if (scale <= m_minimumScale || QFontMetricsF(wanted).horizontalAdvance(m_fullText) <= width) {
                    break;
                }
            }
        }
    }
    if (wanted != font()) {
        m_scaling = true;
        setFont(wanted);
        m_scaling = false;
    }
    // Measured after setFont(), so the cut matches the font in use.
    const QString shown = fontMetrics().elidedText(m_fullText, m_elideMode, static_cast<int>(width));
    if (shown != text()) {
        setText(shown);
    }
}

} // namespace korvane
