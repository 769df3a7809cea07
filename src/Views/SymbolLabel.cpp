#include "Views/SymbolLabel.h"

#include "Views/IconRegistry.h"

#include <cmath>

namespace korvane {

SymbolLabel::SymbolLabel(const QString &symbol, qreal pointSize, const QColor &tint, QWidget *parent)
    : QLabel(parent), m_symbol(symbol), m_pointSize(pointSize), m_tint(tint) {
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText); // a picture; any text it is given stays text
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int edge = pixelSize(pointSize);
    setFixedSize(edge, edge);
    render();
}

int SymbolLabel::pixelSize(qreal pointSize) {
    // Sizes are the design's points, drawn as logical pixels; a symbol set
    // beside text is a little taller than the text's cap height.
    return std::max(6, static_cast<int>(std::lround(pointSize * 1.25)));
}

void SymbolLabel::setSymbol(const QString &symbol) {
    if (symbol != m_symbol) {
        m_symbol = symbol;
        render();
    }
}

void SymbolLabel::setTint(const QColor &tint) {
    if (tint != m_tint) {
        m_tint = tint;
        render();
    }
}

void SymbolLabel::render() {
    const int edge = pixelSize(m_pointSize);
    setPixmap(IconRegistry::pixmap(m_symbol, QSize(edge, edge), m_tint, devicePixelRatioF()));
}

} // namespace korvane
