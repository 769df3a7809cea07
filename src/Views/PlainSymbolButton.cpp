/*
 * Strips a tool button down to its icon. The constructor fixes the size and style once, then draws
 * through `setSymbol`, the same path later changes take.
 */
#include "Views/PlainSymbolButton.h"

#include "Views/IconRegistry.h"
#include "Views/SymbolLabel.h"

namespace korvane {

PlainSymbolButton::PlainSymbolButton(const QString &symbol, qreal pointSize, const QColor &tint, const QString &tooltip,
                                     QWidget *parent)
    : QToolButton(parent) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    const int edge = SymbolLabel::pixelSize(pointSize);
    setIconSize(QSize(edge, edge));
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 1px; }"));
    setSymbol(symbol, tint, tooltip);
}

void PlainSymbolButton::setSymbol(const QString &symbol, const QColor &tint, const QString &tooltip) {
    // Kept beside the icon because a QIcon cannot tell which symbol it was made from.
    m_symbol = symbol;
    setIcon(IconRegistry::icon(symbol, tint));
    setToolTip(tooltip);
}

} // namespace korvane
