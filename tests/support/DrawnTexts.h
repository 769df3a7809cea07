#pragma once
// Every text a window draws, caught as it is drawn: the window is painted
// once more onto a device that keeps each run of text (its words, font, pen,
// the widget that drew it and where it lands in the window) and draws
// nothing, so no widget has to say which texts it shows.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <optional>
#include <vector>

namespace korvane::test {

struct DrawnText {
    QString text;
    QFont font;
    QColor pen;
    // The widget whose paint event drew it.
    QPointer<QWidget> widget;
    // Where the run's baseline starts, in the painter's coordinates, and how
    // those map into the window.
    QPointF origin;
    QTransform toWindow;
    // The part of the window the run's glyphs may cover, cut by the widget's
    // own clip: where a reader finds it.
    QRectF box;
};

// The texts `window` draws, in the order it draws them. Graphics effects are
// set aside while it paints, so a text faded in through one is caught too.
std::vector<DrawnText> textsDrawnBy(QWidget &window);

// The glyphs of `text` as it was drawn, over `area` of the window: the share
// of each pixel they cover, 0 to 255, in an 8-bit image of `area`'s size.
QImage glyphCoverage(const DrawnText &text, const QRect &area);

// What a reader sees of a drawn text in a shot of its window: its ink, the
// pixel its glyphs cover whole that stands out most from its ground, and its
// ground, the colour most pixels beside its glyphs in `area` show. Nothing
// where the glyphs cover no pixel of `area`, or every one.
struct TextSeen {
    QColor ink;
    QColor ground;
};
std::optional<TextSeen> textSeen(const QImage &shot, const DrawnText &text, const QRect &area);

} // namespace korvane::test
