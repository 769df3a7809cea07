#include "terminal/TerminalGlyphCache.h"

#include "terminal/BoxDrawing.h"

#include <QPainter>

#include <memory>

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
    if (const QPixmap *cached = cache_.object(key)) {
        return *cached;
    }
    const int width = cellWidth_ * key.cells + 2 * padding_;
    auto pixmap = std::make_unique<QPixmap>(QSize(width, cellHeight_) * devicePixelRatio_);
    pixmap->setDevicePixelRatio(devicePixelRatio_);
    pixmap->fill(Qt::transparent);
    {
        QPainter painter(pixmap.get());
        if (key.marks.empty() && BoxDrawing::covers(base)) {
            BoxDrawing::draw(painter, base, QRect(padding_, 0, cellWidth_ * key.cells, cellHeight_),
                             QColor::fromRgba(color));
        } else {
            painter.setFont(fonts_[key.style]);
            painter.setPen(QColor::fromRgba(color));
            std::u32string text(1, base);
            text += key.marks;
            painter.drawText(QPointF(padding_, ascent_), QString::fromStdU32String(text));
        }
    }
    ++rasterised_;
    const QPixmap *drawn = pixmap.get();
    // The cache takes the pixmap; at cost 1 of kMaxEntries it is never the
    // one evicted.
    cache_.insert(key, pixmap.release());
    return *drawn;
}

} // namespace korvane
