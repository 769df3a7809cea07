/*
 * Wraps a text into a limited number of lines and paints them one under the other. linesFor does
 * the wrapping; the height for a width and the painting both go through it, so the height reported
 * for a width fits the lines drawn at that width. Nothing is cached: each call lays the text out
 * again from text_ and font_.
 */
#include "Views/LineLimitedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace korvane {

// The limit is raised to at least 1, because linesFor rewrites the last collected line when the
// limit is reached, and with a limit of 0 there would be none.
LineLimitedText::LineLimitedText(const QString &text, const QFont &font, const QColor &ink, int maxLines,
                                 Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), text_(text), font_(font), ink_(ink), maxLines_(std::max(1, maxLines)), alignment_(alignment) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList LineLimitedText::linesFor(int width) const {
    const qreal lineWidth = std::max(1, width);
    // Line breaks of the text start new lines.
    QString laid = text_;
    // QTextLayout breaks at a line separator, not at a newline character. The swap is one
    // character for one, so positions in the text stay the same.
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // One line more than the limit is asked for. With maxLines_ 2, a valid third line shows that
    // text is left over; it is never added itself. Each line needs its width before the next is
    // created, since the width decides where the next one starts.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        if (lines.size() == maxLines_) {
            // More text than lines: the last shown line ends in an ellipsis,
            // cut further when the ellipsis does not fit beside it.
            lines.last() = QFontMetricsF(font_).elidedText(lines.last() + u'\u2026', Qt::ElideRight, lineWidth);
            break;
        }
        // The separator and outer spaces are dropped here, so a blank line stays in the list as an
        // empty string and keeps its height.
        lines.append(laid.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed());
    }
    layout.endLayout();
    return lines;
}

int LineLimitedText::heightForWidth(int width) const {
    const int count = std::max<int>(1, int(linesFor(width).size()));
    return int(std::ceil(QFontMetricsF(font_).lineSpacing() * count));
}

QSize LineLimitedText::sizeHint() const {
    const int natural = int(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_))) + 1;
    const int width = std::min(natural, maximumWidth());
    return {width, heightForWidth(width)};
}

QSize LineLimitedText::minimumSizeHint() const {
    return {0, int(std::ceil(QFontMetricsF(font_).lineSpacing()))};
}

void LineLimitedText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(ink_);
    const QFontMetricsF metrics(font_);
    qreal y = 0;
    for (const QString &line : linesFor(width())) {
        painter.drawText(QRectF(0, y, width(), metrics.lineSpacing()), int(alignment_ | Qt::AlignVCenter), line);
        y += metrics.lineSpacing();
    }
}

} // namespace korvane
