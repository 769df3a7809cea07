#include "Views/SheetButton.h"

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

QFont titleFont(const SheetButton::Look &look) {
    return UIFont::system(look.titleSize, QFont::DemiBold);
}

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
}

void SheetButton::setLook(const Look &look, const Motion &motion) {
    if (look == look_) {
        return;
    }
    // The new colours start from what is drawn now, also mid-way.
    from_.ink = shownInk();
    from_.fill = shownFill();
    from_.stroke = shown(from_.stroke, look_.stroke);
    look_ = look;
    setText(look_.title);
    if (motion.isAnimated() && isVisible()) {
        progress_ = 0;
        runMotion(*fade_, 0.0, 1.0, motion);
    } else {
        fade_->stop();
        progress_ = 1;
    }
    updateGeometry();
    update();
}

QColor SheetButton::shown(const QColor &from, const QColor &to) const {
    return progress_ >= 1 ? to : mixed(from, to, progress_);
}

QColor SheetButton::shownInk() const {
    return shown(from_.ink, look_.ink);
}

QColor SheetButton::shownFill() const {
    return shown(from_.fill, look_.fill);
}

QSize SheetButton::sizeHint() const {
    const QFontMetricsF metrics(titleFont(look_));
    qreal width = metrics.horizontalAdvance(look_.title) + 2 * 16;
    if (!look_.symbol.isEmpty()) {
        width += SymbolLabel::pixelSize(look_.symbolSize) + kSpacing;
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height())) + 2 * kPaddingV};
}

QSize SheetButton::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void SheetButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(plate, kCornerRadius, kCornerRadius);
    QColor fill = shownFill();
    if (isDown()) {
        fill = fill.alpha() == 255 ? fill.darker(112) : withOpacity(fill, 1.8);
    }
    painter.fillPath(shape, fill);
    const QColor stroke = shown(from_.stroke, look_.stroke);
    if (stroke.alpha() > 0) {
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(shape);
    }

    const QColor ink = shownInk();
    const QFont font = titleFont(look_);
    const QFontMetricsF metrics(font);
    const int symbolEdge = look_.symbol.isEmpty() ? 0 : SymbolLabel::pixelSize(look_.symbolSize);
    const qreal titleWidth = std::min<qreal>(metrics.horizontalAdvance(look_.title),
                                             width() - 16.0 - (symbolEdge > 0 ? symbolEdge + kSpacing : 0));
    const qreal contentWidth = titleWidth + (symbolEdge > 0 ? symbolEdge + kSpacing : 0);
    qreal x = (width() - contentWidth) / 2;
    const auto drawSymbol = [&] {
        if (symbolEdge > 0) {
            painter.drawPixmap(
                QPointF(x, (height() - symbolEdge) / 2.0),
                IconRegistry::pixmap(look_.symbol, QSize(symbolEdge, symbolEdge), ink, devicePixelRatioF()));
            x += symbolEdge + kSpacing;
        }
    };
    if (!look_.symbolAfterTitle) {
        drawSymbol();
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(look_.title, Qt::ElideRight, titleWidth));
    x += titleWidth + kSpacing;
    if (look_.symbolAfterTitle) {
        drawSymbol();
    }
}

} // namespace korvane
