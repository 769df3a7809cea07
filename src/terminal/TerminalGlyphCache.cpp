/*
 * Draws each distinct glyph once and hands out the kept pixmap when it is asked for again.
 * setFont() fixes the cell metrics and turns them, with the font, into an identity string that
 * selects a store; objects with equal strings work on one store, its canvases and its counter.
 * glyph() looks its key up in that store and, on a miss, paints on the canvas, copies the result
 * out and inserts it.
 */
#include "terminal/TerminalGlyphCache.h"

#include "terminal/BoxDrawing.h"

#include <QPainter>

#include <map>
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
    // A cell 9 wide gets 4 on each side, so a one-cell pixmap is 17 wide before scaling; cells up
    // to 5 wide get the minimum of 2.
    padding_ = std::max(2, cellWidth_ / 2);
    devicePixelRatio_ = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Everything a glyph's pixels depend on besides its key.
    store_ = storeFor(font.toString() + u'|' + QString::number(cellWidth_) + u'x' + QString::number(cellHeight_) +
                      u'+' + QString::number(ascent_) + u'@' + QString::number(devicePixelRatio_));
}

std::shared_ptr<TerminalGlyphCache::Store> TerminalGlyphCache::storeFor(const QString &identity) {
    // Weak pointers, so the map alone keeps no store alive. Asking again for an identity still in
    // use returns the same store, glyphs included.
    static std::map<QString, std::weak_ptr<Store>> stores;
    std::erase_if(stores, [](const auto &entry) { return entry.second.expired(); });
    std::weak_ptr<Store> &slot = stores[identity];
    std::shared_ptr<Store> store = slot.lock();
    if (!store) {
        store = std::make_shared<Store>();
        slot = store;
    }
    return store;
}

const QPixmap &TerminalGlyphCache::glyph(char32_t base, const std::u32string *marks, uint8_t style, QRgb color,
                                         int cells) {
    // The mask and the clamp also keep the later indexes inside fonts_[4] and canvas[2].
    Key key{base, color, static_cast<uint8_t>(style & 3), static_cast<uint8_t>(std::clamp(cells, 1, 2)),
            marks ? *marks : std::u32string()};
    if (!store_) {
        store_ = storeFor(QStringLiteral("no font set"));
    }
    if (const QPixmap *cached = store_->cache.object(key)) {
        return *cached;
    }
    // Drawn on a canvas kept for glyphs of this width, then copied out: an
    // image painted on keeps its paint engine, several kilobytes that every
    // cached glyph would otherwise carry.
    QImage &canvas = store_->canvas[key.cells - 1];
    const QSize pixels = QSize(cellWidth_ * key.cells + 2 * padding_, cellHeight_) * devicePixelRatio_;
    // Compared in device pixels: 17 by 18 at ratio 1.5 is 26 by 27.
    if (canvas.size() != pixels) {
        canvas = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(devicePixelRatio_);
    }
    // The canvas still holds the previous glyph.
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        // BoxDrawing is given only the base, so a character with marks is drawn as text.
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
    auto pixmap = std::make_unique<QPixmap>(QPixmap::fromImage(canvas.copy()));
    pixmap->setDevicePixelRatio(devicePixelRatio_);
    ++store_->rasterised;
    const QPixmap *drawn = pixmap.get();
    // The cache takes the pixmap; at cost 1 of kMaxEntries it is never the
    // one evicted.
    store_->cache.insert(key, pixmap.release());
    return *drawn;
}

} // namespace korvane
