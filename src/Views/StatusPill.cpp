/*
 * Paints a capsule holding a dot and one line of text, and tells the layout how much room they
 * want. setStatus() and setLook() store their values and ask for a repaint, plus a new layout
 * where the size may change. sizeHint() and textRect() rest on the same paddings, so a change to
 * one must be matched in the other.
 */
#include "Views/StatusPill.h"
#include "Views/PlainToolTip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {

StatusPill::StatusPill(const Look &look, QWidget *parent) : QWidget(parent), look_(look) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusPill::setLook(const Look &look) {
    look_ = look;
    updateGeometry();
    update();
}

void StatusPill::setStatus(const QString &text, const QColor &dot) {
    if (text == text_ && dot == dot_) {
        return;
    }
    // A new dot colour alone leaves the width as it was, so the layout is disturbed only for new
    // text.
    const bool resized = text != text_;
    text_ = text;
    dot_ = dot;
    setToolTip(plainToolTip(text_));
    if (resized) {
        updateGeometry();
    }
    update();
}

// For text 40 wide the width is 20 + 6 + 7 + 40 = 73. Rounding up keeps a fractional advance from
// eliding the text at its own hint.
QSize StatusPill::sizeHint() const {
    const QFontMetricsF metrics(look_.font);
    const qreal width = 2 * kPaddingH + kDot + kSpacing + metrics.horizontalAdvance(text_);
    const qreal height = 2 * kPaddingV + std::max<qreal>(kDot, metrics.height());
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize StatusPill::minimumSizeHint() const {
    return {2 * kPaddingH + kDot, sizeHint().height()};
}

// At width 60 the text starts at 23 and gets 27. At the minimum width of 26 the remainder is
// negative and becomes 0.
QRectF StatusPill::textRect() const {
    const qreal left = kPaddingH + kDot + kSpacing;
    return {left, 0, std::max<qreal>(0, width() - left - kPaddingH), qreal(height())};
}

QString StatusPill::shownText() const {
    return QFontMetricsF(look_.font).elidedText(text_, Qt::ElideRight, textRect().width());
}

void StatusPill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(shape, look_.fill);
    painter.setPen(QPen(look_.stroke, 1));
    painter.drawPath(shape);

    painter.setPen(Qt::NoPen);
    painter.setBrush(dot_);
    painter.drawEllipse(QRectF(kPaddingH, (height() - kDot) / 2.0, kDot, kDot));
    painter.setFont(look_.font);
    painter.setPen(look_.ink);
    painter.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

} // namespace korvane
