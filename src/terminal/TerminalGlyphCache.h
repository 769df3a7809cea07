#pragma once

#include <QCache>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRgb>
#include <QString>

#include <memory>
#include <string>

namespace korvane {

// Rendered glyphs of the terminal font, one pixmap per character, style,
// colour and width, so that repainting a row copies pixmaps instead of
// shaping text again. Each pixmap is wider than its cells by `padding()` on
// both sides, so italic overhangs and wide fallback glyphs are not cut. When
// full, the glyphs drawn longest ago make room, so a screen of more distinct
// glyphs than fit at once still repaints from the cache what it drew a frame
// ago.
//
// Caches of the same font, cell and pixel ratio share their glyphs: every
// session of the app draws the same characters in the same few colours, and
// a copy of them per session would be most of what a session's view holds.
// Main thread only.
class TerminalGlyphCache {
public:
    enum Style : uint8_t { Regular = 0, Bold = 1, Italic = 2 };

    // The fonts (one per style) and the cell size; clears the cache.
    void setFont(const QFont &font, int cellWidth, int cellHeight, int ascent, qreal devicePixelRatio);

    // The character `base` followed by its combining `marks` (usually none).
    // The reference is valid until the next call.
    const QPixmap &glyph(char32_t base, const std::u32string *marks, uint8_t style, QRgb color, int cells);
    int padding() const { return padding_; }
    // Glyphs kept, for this cache and those it shares with.
    int size() const { return store_ ? static_cast<int>(store_->cache.size()) : 0; }
    // How many glyphs were drawn into pixmaps so far, for this cache and
    // those it shares with.
    qint64 rasterised() const { return store_ ? store_->rasterised : 0; }

    // At most this many glyphs are kept.
    static constexpr int kMaxEntries = 8192;

private:
    struct Key {
        char32_t base;
        QRgb color;
        uint8_t style;
        uint8_t cells;
        std::u32string marks;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) {
        return qHashMulti(qHashRange(key.marks.begin(), key.marks.end(), seed), key.base, key.color, key.style,
                          key.cells);
    }

    // The glyphs of one font, cell and pixel ratio; lives while a cache uses
    // it.
    struct Store {
        QCache<Key, QPixmap> cache{kMaxEntries};
        qint64 rasterised = 0;
        QImage canvas[2]; // glyphs are drawn here, one and two cells wide
    };
    static std::shared_ptr<Store> storeFor(const QString &identity);

    QFont fonts_[4];
    int cellWidth_ = 1;
    int cellHeight_ = 1;
    int ascent_ = 0;
    int padding_ = 0;
    qreal devicePixelRatio_ = 1.0;
    std::shared_ptr<Store> store_;
};

} // namespace korvane
