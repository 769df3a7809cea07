/*
 * Repaints a window onto a paint device whose engine records text runs, then measures how such a
 * run looks in a picture of that window. During the repaint an application-wide event filter sets
 * a pointer to the widget being painted, and the engine copies that pointer into each run it
 * records. The second half draws a recorded run again as a coverage mask and uses the mask to sort
 * the picture's pixels into ink and ground.
 */
#include "support/DrawnTexts.h"

#include "support/ColourContrast.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <map>

namespace korvane::test {

namespace {

// Keeps each run of text handed to it and draws nothing else.
class TextCatchingEngine final : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating transforms or opacity itself, so text
    // arrives as text with both still in the painter state. The list and the pointer belong to the
    // caller and must outlive the engine.
    TextCatchingEngine(std::vector<DrawnText> &texts, const QPointer<QWidget> &painting)
        : QPaintEngine(QPaintEngine::AllFeatures), m_texts(texts), m_painting(painting) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }

    // The origin is on the baseline, so the box starts one ascent above it. With origin (10, 20),
    // width 50, ascent 12 and descent 4, the padded local box starts at (8, 7) and measures 54 by
    // 18.
    void drawTextItem(const QPointF &origin, const QTextItem &item) override {
        if (item.text().trimmed().isEmpty()) {
            return;
        }
        const QTransform toWindow = state->transform();
        // Room for glyphs that reach past their advance (italics, a
        // letter's overhang) and for the antialiased fringe.
        const QRectF local =
            QRectF(origin.x(), origin.y() - item.ascent(), item.width(), item.ascent() + item.descent())
                .adjusted(-2, -1, 2, 1);
        QRectF box = toWindow.mapRect(local);
        const QRegion clip = systemClip();
        // An empty region cuts nothing here. A clip made of several rectangles cuts only by their
        // common outline, so the box can still cover gaps between them.
        if (!clip.isEmpty()) {
            box &= QRectF(clip.boundingRect());
        }
        // The painter's opacity is folded into the pen: a half-transparent pen at opacity 0.5 is
        // kept with alpha 0.25.
        QColor pen = state->pen().color();
        pen.setAlphaF(float(pen.alphaF() * state->opacity()));
        m_texts.push_back({item.text(), item.font(), pen, m_painting, origin, toWindow, box});
    }

    // Everything but text is left undrawn.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawRects(const QRect *, int) override {}
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawEllipse(const QRect &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}

private:
    std::vector<DrawnText> &m_texts;
    const QPointer<QWidget> &m_painting;
};

// A device the size and resolution of the window it stands in for, so every
// text is laid out as the window lays it out.
class TextCatchingDevice final : public QPaintDevice {
public:
    TextCatchingDevice(const QWidget &like, TextCatchingEngine &engine) : m_like(like), m_engine(engine) {}

    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    // Font sizes in points turn into pixels through the logical DPI, so these answers must match
    // the window's. A ratio of 1.5 is cut to 1 in the plain form, while the scaled form keeps the
    // fraction.
    int metric(PaintDeviceMetric which) const override {
        switch (which) {
        case PdmWidth:
            return m_like.width();
        case PdmHeight:
            return m_like.height();
        case PdmWidthMM:
            return m_like.widthMM();
        case PdmHeightMM:
            return m_like.heightMM();
        case PdmNumColors:
            return m_like.colorCount();
        case PdmDepth:
            return m_like.depth();
        case PdmDpiX:
            return m_like.logicalDpiX();
        case PdmDpiY:
            return m_like.logicalDpiY();
        case PdmPhysicalDpiX:
            return m_like.physicalDpiX();
        case PdmPhysicalDpiY:
            return m_like.physicalDpiY();
        case PdmDevicePixelRatio:
            return int(m_like.devicePixelRatio());
        case PdmDevicePixelRatioScaled:
            return int(m_like.devicePixelRatioF() * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget &m_like;
    TextCatchingEngine &m_engine;
};

// Notes which widget paints: the window is painted one widget at a time,
// each through a paint event of its own.
class PaintingWidgetWatch final : public QObject {
public:
    explicit PaintingWidgetWatch(QPointer<QWidget> &painting) : m_painting(painting) {}

    // An application filter sees the paint event before the widget does, so the pointer is set by
    // the time its text is drawn. Returning false lets the event go on; otherwise nothing would be
    // painted.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_painting = static_cast<QWidget *>(watched);
        }
        return false;
    }

private:
    QPointer<QWidget> &m_painting;
};

} // namespace

std::vector<DrawnText> textsDrawnBy(QWidget &window) {
    // An effect may paint its widget into a pixmap first, and then no text would reach the engine.
    // Only effects found enabled are noted, so those already off stay off, and the guarded
    // pointers allow for one deleted during painting.
    std::vector<QPointer<QGraphicsEffect>> setAside;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (QGraphicsEffect *effect = widget->graphicsEffect(); effect != nullptr && effect->isEnabled()) {
            effect->setEnabled(false);
            setAside.emplace_back(effect);
        }
    }
    std::vector<DrawnText> texts;
    QPointer<QWidget> painting;
    PaintingWidgetWatch watch(painting);
    qApp->installEventFilter(&watch);
    {
        TextCatchingEngine engine(texts, painting);
        TextCatchingDevice device(window, engine);
        window.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    qApp->removeEventFilter(&watch);
    for (const QPointer<QGraphicsEffect> &effect : setAside) {
        if (effect) {
            effect->setEnabled(true);
        }
    }
    return texts;
}

QImage glyphCoverage(const DrawnText &text, const QRect &area) {
    QImage coverage(area.size(), QImage::Format_Alpha8);
    coverage.fill(0);
    if (text.widget) {
        // Laid out at the window's resolution, as it was drawn.
        constexpr double kInchesPerMetre = 39.3701;
        // Images store resolution in dots per metre: 96 DPI becomes 3780.
        coverage.setDotsPerMeterX(int(std::lround(text.widget->logicalDpiX() * kInchesPerMetre)));
        coverage.setDotsPerMeterY(int(std::lround(text.widget->logicalDpiY() * kInchesPerMetre)));
    }
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The run is mapped into the window first and then shifted, so window point (105, 42) lands on
    // pixel (5, 2) of an area that starts at (100, 40). In the opposite order a scaled or rotated
    // run would be misplaced.
    painter.setTransform(text.toWindow * QTransform::fromTranslate(-area.x(), -area.y()));
    painter.setFont(text.font);
    painter.setPen(Qt::black);
    painter.drawText(text.origin, text.text);
    return coverage;
}

// The area is given in window coordinates and used directly as pixel positions in the shot, so the
// two must share one scale. The part outside the shot is dropped before the mask is made, which
// keeps mask and shot aligned.
std::optional<TextSeen> textSeen(const QImage &shot, const DrawnText &text, const QRect &area) {
    const QRect inside = area & shot.rect();
    if (inside.isEmpty()) {
        return std::nullopt;
    }
    const QImage coverage = glyphCoverage(text, inside);
    int most = 0;
    std::map<QRgb, int> beside;
    for (int y = 0; y < inside.height(); ++y) {
        const uchar *line = coverage.constScanLine(y);
        for (int x = 0; x < inside.width(); ++x) {
            most = std::max(most, int(line[x]));
            if (line[x] == 0) {
                // Only pixels no glyph touches count towards the ground, since antialiased edges
                // mix both colours. Alpha is forced to opaque so that equal colours share one
                // entry.
                ++beside[shot.pixel(inside.x() + x, inside.y() + y) | 0xff000000u];
            }
        }
    }
    if (most == 0 || beside.empty()) {
        return std::nullopt;
    }
    const QColor ground =
        QColor::fromRgb(std::max_element(beside.begin(), beside.end(), [](const auto &a, const auto &b) {
                            return a.second < b.second;
                        })->first);
    // Pixels a glyph covers whole show the ink as it lies over its ground;
    // a text too small for any keeps its most covered ones.
    constexpr int kWhole = 230;
    // If the strongest coverage is 140, the limit drops to 140 and only pixels that reach it are
    // considered.
    const int least = std::min(kWhole, most);
    // Starting from the ground, whose contrast with itself is 1, means text that doesn't stand out
    // at all is reported with ink equal to ground.
    QColor ink = ground;
    for (int y = 0; y < inside.height(); ++y) {
        const uchar *line = coverage.constScanLine(y);
        for (int x = 0; x < inside.width(); ++x) {
            if (line[x] >= least) {
                const QColor pixel = shot.pixelColor(inside.x() + x, inside.y() + y);
                if (contrastRatio(pixel, ground) > contrastRatio(ink, ground)) {
                    ink = pixel;
                }
            }
        }
    }
    return TextSeen{ink, ground};
}

} // namespace korvane::test
