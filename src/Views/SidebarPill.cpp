/*
 * Draws one sidebar row and reports the pointer to a SidebarHover shared between rows. enterEvent
 * and leaveEvent change only that object; its changed signal then repaints the connected pills,
 * and fill picks each plate from the shared id and the pill's own selected_ flag. The pill keeps
 * no hover flag, so the shared object must outlive it.
 */
#include "Views/SidebarPill.h"

#include "Views/IconRegistry.h"
#include "Views/SidebarHover.h"
#include "Views/SidebarStyle.h"
#include "Views/SymbolLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {

namespace {

constexpr qreal kRadius = 9;
constexpr int kPillPaddingH = 10;
constexpr int kPillPaddingV = 7;
constexpr int kPillSpacing = 9;
constexpr int kIconFrame = 18;
constexpr qreal kIconPoints = 12;

} // namespace

SidebarPill::SidebarPill(const QString &hoverID, const QString &icon, const QString &label, bool selected,
                         SidebarHover &hover, const Theme &theme, QWidget *parent)
    : QAbstractButton(parent), hoverID_(hoverID), icon_(icon), selected_(selected), hover_(hover), theme_(theme) {
    setText(label);
    setFont(SidebarStyle::font(12.5, selected ? QFont::DemiBold : QFont::Medium));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Sidebar buttons are pointer targets: the keyboard stays with the terminal.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Two rows change when the highlight moves, and the signal does not say which, so each pill
    // repaints itself.
    connect(&hover_, &SidebarHover::changed, this, qOverload<>(&QWidget::update));
}

void SidebarPill::setTheme(const Theme &theme) {
    theme_ = theme;
    update();
}

QColor SidebarPill::fill() const {
    const SidebarStyle style(theme_);
    // Selection comes before hover, so a selected row looks the same under the pointer.
    if (selected_) {
        return style.activeFill;
    }
    return hover_.isHovered(hoverID_) ? style.hoverFill : QColor(Qt::transparent);
}

QSize SidebarPill::sizeHint() const {
    const QFontMetricsF metrics(font());
    const qreal height = std::max<qreal>(metrics.height(), SymbolLabel::pixelSize(kIconPoints)) + 2 * kPillPaddingV;
    // Room for the whole label: 20 of padding, 18 for the icon and 9 between them make 47, so a
    // label 80.4 wide asks for 127.4, rounded up to 128.
    return {
        static_cast<int>(std::ceil(2 * kPillPaddingH + kIconFrame + kPillSpacing + metrics.horizontalAdvance(text()))),
        static_cast<int>(std::ceil(height))};
}

QSize SidebarPill::minimumSizeHint() const {
    // Padding and icon alone, 38 wide; on the way down to that the label is elided.
    return {2 * kPillPaddingH + kIconFrame, sizeHint().height()};
}

void SidebarPill::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    hover_.enter(hoverID_);
}

void SidebarPill::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    hover_.leave(hoverID_);
}

void SidebarPill::paintEvent(QPaintEvent *) {
    const SidebarStyle style(theme_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(plate, fill());

    const int symbol = SymbolLabel::pixelSize(kIconPoints);
    // Centring the symbol in a fixed frame makes labels start at 10 + 18 + 9 = 37 in each pill,
    // whatever the symbol's pixel size.
    painter.drawPixmap(QPointF(kPillPaddingH + (kIconFrame - symbol) / 2.0, (height() - symbol) / 2.0),
                       IconRegistry::pixmap(icon_, QSize(symbol, symbol), style.text, devicePixelRatioF()));
    const qreal x = kPillPaddingH + kIconFrame + kPillSpacing;
    const QRectF title(x, 0, std::max<qreal>(0, width() - kPillPaddingH - x), height());
    painter.setFont(font());
    painter.setPen(style.text);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, title.width()));
}

} // namespace korvane
