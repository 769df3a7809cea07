/*
 * Paints a sheet button by hand and blends its colours from one look to the next. look_ is the
 * target, from_ holds the colours the blend started with, and progress_ says how far it has come;
 * the animation only moves progress_ and asks for a repaint. Size, title and symbol positions are
 * worked out afresh from look_ and the current width, so painting and the spinner agree. The
 * spinner is a child widget outside any layout, which is why syncSpinner() has to run after a
 * change of look or size.
 */
#include "Views/SheetButton.h"

#include "Views/BusyIndicator.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/MotionAnimation.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace korvane {

namespace {

QFont sheetTitleFont(const SheetButton::Look &look) {
    return UIFont::system(look.titleSize, QFont::DemiBold);
}

// The small spinner drawn at 70 % of its size, to sit in a row of text.
const int kSpinnerEdge = static_cast<int>(std::lround(BusyIndicator::edge(BusyIndicator::Size::small) * 0.7));

} // namespace

SheetButton::SheetButton(const Look &look, QWidget *parent)
    : QAbstractButton(parent), look_(look), from_(look), fade_(new QVariantAnimation(this)) {
    setText(look_.title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        progress_ = value.toReal();
        update();
    });
    syncSpinner();
}

void SheetButton::setLook(const Look &look, const Motion &motion) {
    if (look == look_) {
        return;
    }
    // The new colours start from what is drawn now, also mid-way.
    from_.ink = shownInk();
    from_.fill = shownFill();
    from_.stroke = shown(from_.stroke, look_.stroke);
    // Replaced only after the three blends above, because they read the old look_ together with
    // the old progress_.
    look_ = look;
    setText(look_.title);
    if (motion.isAnimated() && isVisible()) {
        // Set before the fade starts, so that a paint ahead of its first step still shows the old
        // colours.
        progress_ = 0;
        runMotion(*fade_, 0.0, 1.0, motion);
    } else {
        // A fade still running would go on writing progress_ and undo the jump to the end.
        fade_->stop();
        progress_ = 1;
    }
    syncSpinner();
    updateGeometry();
    update();
}

BusyIndicator *SheetButton::spinner() const {
    return look_.busy ? spinner_ : nullptr;
}

int SheetButton::symbolEdge() const {
    if (look_.busy) {
        return kSpinnerEdge;
    }
    return look_.symbol.isEmpty() ? 0 : SymbolLabel::pixelSize(look_.symbolSize);
}

qreal SheetButton::titleWidth() const {
    const int edge = symbolEdge();
    // The title gets its natural width, or what is left after 8 at each side, the symbol and the
    // gap. At width 120 with a symbol of 14 that is 120 - 16 - 14 - 6 = 84, so a title of 100 is
    // cut to 84 and the content starts at 8.
    return std::min<qreal>(QFontMetricsF(sheetTitleFont(look_)).horizontalAdvance(look_.title),
                           width() - 16.0 - (edge > 0 ? edge + kSpacing : 0));
}

qreal SheetButton::contentLeft() const {
    const int edge = symbolEdge();
    return (width() - (titleWidth() + (edge > 0 ? edge + kSpacing : 0))) / 2;
}

QRectF SheetButton::symbolRect() const {
    const int edge = symbolEdge();
    const qreal x = look_.symbolAfterTitle ? contentLeft() + titleWidth() + kSpacing : contentLeft();
    // Without a symbol or spinner the rectangle has no width, which paintEvent() takes as the sign
    // to draw none.
    return {x, (height() - edge) / 2.0, qreal(edge), qreal(edge)};
}

void SheetButton::syncSpinner() {
    // Made at the first busy look and then kept: later looks only hide or show it.
    if (look_.busy && spinner_ == nullptr) {
        spinner_ = new BusyIndicator(BusyIndicator::Size::small, QColor(), this);
        spinner_->setFixedSize(kSpinnerEdge, kSpinnerEdge);
    }
    if (spinner_ != nullptr) {
        spinner_->setTint(look_.ink);
        spinner_->setGeometry(symbolRect().toRect());
        spinner_->setVisible(look_.busy);
    }
}

void SheetButton::resizeEvent(QResizeEvent *event) {
    QAbstractButton::resizeEvent(event);
    syncSpinner();
}

QColor SheetButton::shown(const QColor &from, const QColor &to) const {
    // At the end the target is returned as it is, so the final colour carries no rounding from the
    // blend.
    return progress_ >= 1 ? to : mixed(from, to, progress_);
}

QColor SheetButton::shownInk() const {
    return shown(from_.ink, look_.ink);
}

QColor SheetButton::shownFill() const {
    return shown(from_.fill, look_.fill);
}

QSize SheetButton::sizeHint() const {
    const QFontMetricsF metrics(sheetTitleFont(look_));
    qreal width = metrics.horizontalAdvance(look_.title) + 2 * 16;
    if (const int edge = symbolEdge(); edge > 0) {
        width += edge + kSpacing;
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height())) + 2 * kPaddingV};
}

QSize SheetButton::minimumSizeHint() const {
    // The width may shrink to nothing, as the title is elided to fit, but the height has to hold.
    return {0, sizeHint().height()};
}

void SheetButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a unit so that the 1-wide stroke, centred on the path, stays inside the
    // widget.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(plate, kCornerRadius, kCornerRadius);
    QColor fill = shownFill();
    if (isDown()) {
        // An opaque fill cannot gain opacity, so a press darkens it instead.
        fill = fill.alpha() == 255 ? fill.darker(112) : withOpacity(fill, 1.8);
    }
    painter.fillPath(shape, fill);
    const QColor stroke = shown(from_.stroke, look_.stroke);
    if (stroke.alpha() > 0) {
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(shape);
    }

    const QColor ink = shownInk();
    const QFont font = sheetTitleFont(look_);
    const QRectF symbol = symbolRect();
    if (!look_.busy && symbol.width() > 0) {
        painter.drawPixmap(symbol.topLeft(),
                           IconRegistry::pixmap(look_.symbol, symbol.size().toSize(), ink, devicePixelRatioF()));
    }
    const qreal title = titleWidth();
    // With the symbol in front, the title starts one gap after it; otherwise the title comes first
    // in the centred content.
    const qreal left = look_.symbolAfterTitle || symbol.width() == 0 ? contentLeft() : symbol.right() + kSpacing;
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(left, 0, title, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(look_.title, Qt::ElideRight, title));
}

} // namespace korvane
