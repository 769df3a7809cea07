/*
 * Paints a text, with a symbol before it if the style names one, on a capsule sized to fit them.
 * The Style holds the measurements and colours, and sizeHint and paintEvent must read it the same
 * way: what one adds for padding, symbol and spacing, the other uses up. Changes of style or text
 * therefore ask the layout to measure again as well as repainting.
 */
#include "Views/CapsuleBadge.h"

#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/ReadableColour.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvane {

CapsuleBadge::CapsuleBadge(const QString &text, const Style &style, bool interactive, QWidget *parent)
    : QAbstractButton(parent), m_style(style) {
    setText(text);
    setFont(style.font);
    // Together with minimumSizeHint, which returns the same size, this keeps a layout from
    // stretching or squeezing the capsule.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (interactive) {
        setCursor(Qt::PointingHandCursor);
    } else {
        // Clicks go to whatever lies beneath, and the badge is left out of the Tab order.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
}

CapsuleBadge::Style CapsuleBadge::tag(const QColor &tint) {
    Style style;
    style.font = UIFont::system(9, QFont::Bold);
    style.ink = tint;
    // The wash is translucent, so paintEvent draws it as given and does not adjust its shade.
    style.fill = withOpacity(tint, 0.15);
    style.paddingH = 5;
    style.paddingV = 1;
    return style;
}

CapsuleBadge::Style CapsuleBadge::modelTag(const QColor &secondary, const QColor &primary) {
    Style style;
    style.font = UIFont::system(9, QFont::DemiBold);
    style.ink = secondary;
    style.fill = withOpacity(primary, 0.08);
    style.paddingH = 4;
    style.paddingV = 1;
    return style;
}

void CapsuleBadge::setStyle(const Style &style) {
    m_style = style;
    setFont(style.font);
    // The new font, symbol or padding can change sizeHint, which a layout does not notice by
    // itself.
    updateGeometry();
    update();
}

void CapsuleBadge::setBadgeText(const QString &text) {
    if (text != this->text()) {
        setText(text);
        updateGeometry();
        update();
    }
}

QSize CapsuleBadge::sizeHint() const {
    const QFontMetrics metrics(m_style.font);
    int width = metrics.horizontalAdvance(text());
    int height = metrics.height();
    if (!m_style.symbol.isEmpty()) {
        // The symbol widens the badge by its edge and the gap, but adds height only when taller
        // than the text. A text of 30 by 11 with a symbol edge of 9, spacing 3 and paddings 5 and
        // 1 gives 52 by 13.
        const int symbol = SymbolLabel::pixelSize(m_style.symbolSize);
        width += symbol + m_style.spacing;
        height = std::max(height, symbol);
    }
    return {width + 2 * m_style.paddingH, height + 2 * m_style.paddingV};
}

void CapsuleBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // Half the height as corner radius makes both ends semicircles.
    const qreal radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    // A solid capsule takes the nearest shade of its fill that its text
    // reads on; a faint wash is the colour of whatever lies beneath.
    const QColor fill = m_style.fill.alpha() == 255
                            ? nearestReadable(m_style.fill, shownOver(m_style.ink, m_style.fill))
                            : m_style.fill;
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, radius, radius);

    QRectF content = bounds.adjusted(m_style.paddingH, m_style.paddingV, -m_style.paddingH, -m_style.paddingV);
    if (!m_style.symbol.isEmpty()) {
        const int edge = SymbolLabel::pixelSize(m_style.symbolSize);
        // Rendered for the screen's pixel ratio, so that it stays sharp on a scaled display.
        const QPixmap symbol =
            IconRegistry::pixmap(m_style.symbol, QSize(edge, edge), m_style.ink, devicePixelRatioF());
        const QPointF topLeft(content.left(), content.center().y() - edge / 2.0);
        painter.drawPixmap(topLeft, symbol);
        // Starts the text after the symbol and gap, the same amount sizeHint added to the width.
        content.setLeft(content.left() + edge + m_style.spacing);
    }
    painter.setPen(m_style.ink);
    painter.setFont(m_style.font);
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace korvane
