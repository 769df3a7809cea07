/*
 * Draws a percentage grid over a picture and writes the result as a new PNG. The source is painted
 * onto a fresh canvas, then the lines, and last the dots with their labels, so later layers cover
 * earlier ones. Line positions come from one rounding routine used for both axes, and stroke
 * width, dot radius and font size follow the shorter side.
 */
#include "Services/GridOverlay.h"

#include "Services/WholeFile.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvane::GridOverlay {

namespace {

constexpr int kMinimumSide = 16;
constexpr int kStepPercent = 10;
constexpr int kDotsPerMeterAt72Dpi = 2835;

const QColor kLineColor = QColor::fromRgbF(1.0f, 0.2f, 0.2f, 0.35f);
const QColor kDotColor = QColor::fromRgbF(1.0f, 0.9f, 0.1f, 0.9f);

// White text with a black outline 3 % of the font size wide, readable on
// any background.
void drawLabel(QPainter &painter, const QString &text, QPointF bottomLeft, const QFont &font) {
    const QFontMetricsF metrics(font, painter.device());
    QPainterPath path;
    // addText takes the baseline, so the descent is subtracted to make the text's lowest reach
    // land on bottomLeft.
    path.addText(QPointF(bottomLeft.x(), bottomLeft.y() - metrics.descent()), font, text);
    painter.setPen(QPen(Qt::black, 0.03 * font.pointSizeF()));
    painter.setBrush(Qt::white);
    painter.drawPath(path);
}

void drawGrid(QPainter &painter, int width, int height) {
    const QList<int> xs = gridLinePositions(width, kStepPercent);
    // Rows are counted from the bottom edge, as the labels are: the row at
    // `ys[j]` from the bottom is labelled 100 - 10j.
    const QList<int> ys = gridLinePositions(height, kStepPercent);
    // For a 1600 by 800 image m is 800: lines are 1 pixel wide, dots have radius 2 and the font is
    // about 11.4 points. The lower bounds take over on smaller images.
    const double m = std::min(width, height);

    QPainterPath lines;
    for (const int x : xs) {
        lines.moveTo(x, 0);
        lines.lineTo(x, height);
    }
    for (const int y : ys) {
        lines.moveTo(0, height - y);
        lines.lineTo(width, height - y);
    }
    painter.strokePath(lines, QPen(kLineColor, std::max(m / 800, 1.0)));

    QFont font;
    font.setBold(true);
    const double fontSize = std::max(m / 70, 9.0);
    // The image is at 72 dots per inch, where a point is one pixel.
    font.setPointSizeF(fontSize);
    const double radius = std::max(m / 400, 1.5);
    for (qsizetype i = 0; i < xs.size(); ++i) {
        for (qsizetype j = 0; j < ys.size(); ++j) {
            const QPointF crossing(xs[i], height - ys[j]);
            // Set again for each dot, because drawLabel leaves its black pen and white brush on
            // the painter.
            painter.setPen(Qt::NoPen);
            painter.setBrush(kDotColor);
            painter.drawEllipse(crossing, radius, radius);
            // With a height of 800 and j = 3, ys[j] is 240, the dot sits at y = 560 and the label
            // says 70, which is 560 / 800 from the top.
            const QString label = QString::number(kStepPercent * i) + u',' + QString::number(100 - kStepPercent * j);
            drawLabel(painter, label, QPointF(crossing.x() + radius + 2, crossing.y() + 0.35 * fontSize), font);
        }
    }
}

} // namespace

QList<int> gridLinePositions(int length, int stepPercent) {
    QList<int> positions;
    if (length < 1 || stepPercent < 1) {
        return positions;
    }
    for (int p = 0; p <= 100; p += stepPercent) {
        // Multiplying as double avoids integer overflow on long sides. A length of 25 at 10 %
        // gives 2.5 and so position 3.
        positions.append(static_cast<int>(std::lround(double(length) * p / 100)));
    }
    return positions;
}

bool annotate(const QString &source, const QString &destination) {
    const QImage image(source);
    if (image.isNull() || image.width() < kMinimumSide || image.height() < kMinimumSide) {
        return false;
    }
    QImage annotated(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (annotated.isNull()) {
        return false;
    }
    // 72 dots per 0.0254 m is about 2835. This must be set before the painter and font metrics use
    // the image, since they turn points into pixels by it.
    annotated.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
    annotated.setDotsPerMeterY(kDotsPerMeterAt72Dpi);
    annotated.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is encoded.
        QPainter painter(&annotated);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
        drawGrid(painter, image.width(), image.height());
    }
    QByteArray png;
    QBuffer buffer(&png);
    // Encoding goes to memory first, so a failed encode leaves the destination untouched.
    if (!buffer.open(QIODevice::WriteOnly) || !annotated.save(&buffer, "PNG")) {
        return false;
    }
    return writeNewPrivateFile(destination, png);
}

} // namespace korvane::GridOverlay
