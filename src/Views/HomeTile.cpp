/*
 * Draws a large clickable card by hand and animates its hover and press states. Pointer and button
 * events set the state, two animations move hover_ and scale_ toward their targets, and each step
 * asks for a repaint that reads both values. The layout is worked out at paint time from the
 * current size, with the texts stacked upward from the bottom edge. Drawing, wrapping and hit
 * testing share the geometry of cardRect.
 */
#include "Views/HomeTile.h"

#include "Views/AFKIntakeView.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/MotionAnimation.h"
#include "Views/SoftShadow.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <cmath>

namespace korvane {

namespace {

constexpr qreal kPadding = 16;
constexpr qreal kIconBox = 42;
constexpr qreal kIconBoxRadius = 11;
constexpr qreal kTitleGap = 4;
constexpr qreal kSubtitleLineGap = 1.5;
constexpr int kSubtitleLines = 2;
constexpr double kHoverSeconds = 0.13;

QFont titleFont() {
    return UIFont::system(14.5, QFont::DemiBold);
}

QFont subtitleFont() {
    return UIFont::system(11);
}

} // namespace

HomeTile::HomeTile(const QString &symbol, const QString &title, const QString &subtitle, const Theme &theme,
                   QWidget *parent)
    : QAbstractButton(parent), symbol_(symbol), subtitle_(subtitle), theme_(theme),
      hoverAnimation_(new QVariantAnimation(this)), scaleAnimation_(new QVariantAnimation(this)) {
    setText(title);
    setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the tile but a click does not focus it, so clicking does not bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 148 for the card plus 7 above and 7 below makes the widget 162 high; only the width is left
    // to the layout.
    setFixedHeight(kCardHeight + 2 * kShadowMargin);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        hover_ = value.toReal();
        update();
    });
    connect(scaleAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        scale_ = value.toReal();
        update();
    });
    // One slot serves both signals because the button has already updated isDown when it emits
    // either, and targetScale reads it.
    connect(this, &QAbstractButton::pressed, this, &HomeTile::followPressed);
    connect(this, &QAbstractButton::released, this, &HomeTile::followPressed);
}

// The pressed state is asked first, so a tile held down under the pointer heads for 0.98 and not
// 1.012.
qreal HomeTile::targetScale() const {
    if (isDown()) {
        return kPressedScale;
    }
    return hovering_ ? kHoverScale : 1.0;
}

QSize HomeTile::sizeHint() const {
    return {220 + 2 * kShadowMargin, kCardHeight + 2 * kShadowMargin};
}

QSize HomeTile::minimumSizeHint() const {
    return {120 + 2 * kShadowMargin, kCardHeight + 2 * kShadowMargin};
}

void HomeTile::setTheme(const Theme &theme) {
    theme_ = theme;
    update();
}

// The card at rest. The animated scale is applied only by the painter, so the area that takes
// clicks stays put while the drawing grows or shrinks.
QRectF HomeTile::cardRect() const {
    return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

// A path test instead of a rectangle test also leaves out the corners cut off by the rounding.
bool HomeTile::hitButton(const QPoint &pos) const {
    QPainterPath card;
    card.addRoundedRect(cardRect(), kCornerRadius, kCornerRadius);
    return card.contains(QPointF(pos));
}

void HomeTile::enterEvent(QEnterEvent *event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void HomeTile::leaveEvent(QEvent *event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

// Both motions are given the current value as their start, so a pointer that leaves halfway
// through the fade makes it run back from there without a jump.
void HomeTile::setHovering(bool hovering) {
    if (hovering == hovering_) {
        return;
    }
    hovering_ = hovering;
    const Motion motion = Motion::easeOut(kHoverSeconds);
    runMotion(*hoverAnimation_, hover_, hovering ? 1.0 : 0.0, motion);
    // While the button is down the scale is left to followPressed; on release that picks the
    // target from hovering_ as it is by then.
    if (!isDown()) {
        runMotion(*scaleAnimation_, scale_, targetScale(), motion);
    }
}

void HomeTile::followPressed() {
    runMotion(*scaleAnimation_, scale_, targetScale(), Motion::spring(0.3, 0.7));
}

// Wraps the text at the width between the paddings: a card 220 wide leaves 220 - 32 = 188. The
// list is empty when there is no text or no room, and paintEvent then draws the title lower.
QStringList HomeTile::subtitleLines() const {
    const qreal width = cardRect().width() - 2 * kPadding;
    QStringList lines;
    if (width <= 0 || subtitle_.isEmpty()) {
        return lines;
    }
    QTextLayout layout(subtitle_, subtitleFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Once the first line is stored the size is 1, so the second line created comes here; a
        // text that fits on one line never does.
        if (lines.size() == kSubtitleLines - 1) {
            // The last line shown takes the rest of the text, cut to fit.
            const QString rest = subtitle_.mid(line.textStart());
            // Line breaks in the rest become spaces, so the cut text stays on one line.
            lines.append(QFontMetricsF(subtitleFont()).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(subtitle_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void HomeTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const QPointF centre = card.center();
    // Moving the centre to the origin, scaling and moving back makes the card grow evenly. At 220
    // wide, hovering adds 220 * 0.012 / 2 = 1.32 on each side, which fits in the margin of 7.
    painter.translate(centre);
    painter.scale(scale_, scale_);
    painter.translate(-centre);

    const QColor accent = theme_.color(ThemeColor::brand);
    const QColor primary = theme_.color(ThemeColor::primary);
    paintSoftShadow(painter, card, kCornerRadius, QColor::fromRgbF(0, 0, 0, 0.06f), 6, {0, 2});
    paintSoftShadow(painter, card, kCornerRadius, withOpacity(accent, 0.14 * hover_), 10, {0, 4});
    QPainterPath plate;
    plate.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(plate, AFKIntakeView::panelColor(theme_));
    // Half a pixel inward puts the one-pixel pen on whole pixels at scale 1, and the radius
    // shrinks by the same half so the curve keeps following the card's corner.
    const QRectF edge = card.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(primary, 0.08), 1));
    painter.drawRoundedRect(edge, kCornerRadius - 0.5, kCornerRadius - 0.5);
    if (hover_ > 0) {
        painter.setPen(QPen(withOpacity(accent, 0.45 * hover_), 1));
        painter.drawRoundedRect(edge, kCornerRadius - 0.5, kCornerRadius - 0.5);
    }

    // The symbol on its tinted square, top leading.
    const QRectF box(card.left() + kPadding, card.top() + kPadding, kIconBox, kIconBox);
    QLinearGradient wash(box.topLeft(), box.bottomRight());
    wash.setColorAt(0, withOpacity(accent, 0.16));
    wash.setColorAt(1, withOpacity(accent, 0.08));
    QPainterPath boxPath;
    boxPath.addRoundedRect(box, kIconBoxRadius, kIconBoxRadius);
    painter.fillPath(boxPath, wash);
    const int edgeSize = SymbolLabel::pixelSize(17);
    const QPixmap symbol =
        IconRegistry::pixmap(symbol_, QSize(edgeSize, edgeSize), accent, painter.device()->devicePixelRatioF());
    // Back from device pixels to logical size: a pixmap 34 pixels wide at a ratio of 2 is drawn 17
    // wide.
    const QSizeF drawn = QSizeF(symbol.size()) / symbol.devicePixelRatioF();
    painter.drawPixmap(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), symbol,
                       QRectF(symbol.rect()));

    // The texts, at the bottom.
    const qreal textWidth = card.width() - 2 * kPadding;
    const QFontMetricsF subtitleMetrics(subtitleFont());
    const QStringList lines = subtitleLines();
    qreal y = card.bottom() - kPadding - lines.size() * subtitleMetrics.height() -
              std::max<qsizetype>(0, lines.size() - 1) * kSubtitleLineGap;
    const QFontMetricsF titleMetrics(titleFont());
    const qreal titleTop = y - kTitleGap - titleMetrics.height();
    painter.setFont(titleFont());
    painter.setPen(theme_.color(ThemeColor::label));
    painter.drawText(QRectF(card.left() + kPadding, titleTop, textWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont());
    painter.setPen(theme_.color(ThemeColor::secondaryLabel));
    for (const QString &line : lines) {
        painter.drawText(QRectF(card.left() + kPadding, y, textWidth, subtitleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += subtitleMetrics.height() + kSubtitleLineGap;
    }
    if (hasFocus()) {
        // Drawn last so it lies over the other edges; the inset of 1 keeps the two-pixel pen
        // inside the card.
        painter.setPen(QPen(withOpacity(accent, 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), kCornerRadius - 1, kCornerRadius - 1);
    }
}

} // namespace korvane
