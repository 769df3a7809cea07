#include "terminal/TerminalGlyphCache.h"

#include <QPainter>

namespace korvane {

void TerminalGlyphCache::setFont(const QFont &font, int cellWidth, int cellHeight, int ascent, qreal devicePixelRatio) {
    for (int style = 0; style < 4; ++style) {
        QFont styled = font;
        styled.setBold(style & Bold);
        styled.setItalic(style & Italic);
        styled.setKerning(false);
        styled.setStyleStrategy(QFont::PreferAntialias);
        fonts_[style] = styled;
    }
    cellWidth_ = std::max(cellWidth, 1);
    cellHeight_ = std::max(cellHeight, 1);
    ascent_ = ascent;
    padding_ = std::max(2, cellWidth_ / 2);
    devicePixelRatio_ = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    cache_.clear();
}

const QPixmap &TerminalGlyphCache::glyph(char32_t base, const std::u32string *marks, uint8_t style, QRgb color,
                                         int cells) {
    Key key{base, color, static_cast<uint8_t>(style & 3), static_cast<uint8_t>(std::clamp(cells, 1, 2)),
            marks ? *marks : std::u32string()};
    if (auto it = cache_.constFind(key); it != cache_.constEnd()) {
        return *it;
    }
    if (cache_.size() >= kMaxEntries) {
        cache_.clear();
    }
    const int width = cellWidth_ * key.cells + 2 * padding_;
    QPixmap pixmap(QSize(width, cellHeight_) * devicePixelRatio_);
    pixmap.setDevicePixelRatio(devicePixelRatio_);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setFont(fonts_[key.style]);
        painter.setPen(QColor::fromRgba(color));
        std::u32string text(1, base);
        text += key.marks;
        painter.drawText(QPointF(padding_, ascent_), QString::fromStdU32String(text));
    }
    return *cache_.insert(key, std::move(pixmap));
}

} // namespace korvane
