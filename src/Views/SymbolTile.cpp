/*
 * Paints a rounded square of translucent tint and leaves the glyph to a centred child label, which
 * the tile owns and which holds its own copy of the tint.
 */
#include "Views/SymbolTile.h"

#include "Views/ColorOpacity.h"
#include "Views/SymbolLabel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace korvane {

SymbolTile::SymbolTile(const QString &symbol, const QColor &tint, int edge, qreal radius, qreal symbolSize,
                       double washOpacity, QWidget *parent)
    : QWidget(parent), m_tint(tint), m_radius(radius), m_washOpacity(washOpacity),
      m_symbol(new SymbolLabel(symbol, symbolSize, tint, this)) {
    // The size is fixed, so the layout only centres the label and never stretches the tile.
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_symbol, 0, Qt::AlignCenter);
}

QString SymbolTile::symbol() const {
    return m_symbol->symbol();
}

void SymbolTile::setTint(const QColor &tint) {
    m_tint = tint;
    // The label redraws its glyph here, while update() below repaints the wash; without both calls
    // the two would show different colours.
    m_symbol->setTint(tint);
    update();
}

void SymbolTile::setWashOpacity(double washOpacity) {
    m_washOpacity = washOpacity;
    update();
}

void SymbolTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_tint, m_washOpacity));
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

} // namespace korvane
