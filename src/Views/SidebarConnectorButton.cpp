/*
 * Paints the whole button by hand and keeps two flags, linked_ and hovered_, that paintEvent reads
 * together with the theme. A click only asks the store to show the connector. The store's
 * connectorChanged signal leads to followConnector, which repaints when the joined state has
 * flipped, while enterEvent and leaveEvent do the same for the pointer. There are no child
 * widgets, so each visible change must end in update().
 */
#include "Views/SidebarConnectorButton.h"

#include "Models/SessionStore.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/SidebarStyle.h"
#include "Views/SymbolLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {

namespace {

constexpr qreal kButtonCornerRadius = 9;
constexpr int kButtonPaddingH = 10;
constexpr int kButtonPaddingV = 7;
constexpr int kButtonSpacing = 8;
constexpr int kStatusDot = 6;
constexpr qreal kButtonSymbolSize = 13;

QFont buttonTitleFont() {
    return SidebarStyle::font(11, QFont::DemiBold);
}

} // namespace

SidebarConnectorButton::SidebarConnectorButton(SessionStore &store, const Theme &theme, QWidget *parent)
    : QAbstractButton(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("connectorButton"));
    setText(tr("Web Connector"));
    setToolTip(tr("Web Connector: monitor and control supervised tasks from your browser"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Sidebar buttons are pointer targets: the keyboard stays with the terminal.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { store_.setConnectorVisible(true); });
    connect(&store_, &SessionStore::connectorChanged, this, &SidebarConnectorButton::followConnector);
    // The signal only tells of later changes, so the state the store already has is read once
    // here.
    followConnector();
}

void SidebarConnectorButton::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        update();
    }
}

void SidebarConnectorButton::followConnector() {
    // A move between two kinds that are both not joined leaves the flag as it is and costs no
    // repaint.
    const bool linked = store_.remote().state().kind == RemoteConnector::State::Kind::joined;
    if (linked != linked_) {
        linked_ = linked;
        update();
    }
}

QSize SidebarConnectorButton::sizeHint() const {
    const QFontMetricsF metrics(buttonTitleFont());
    const qreal height =
        std::max<qreal>(metrics.height(), SymbolLabel::pixelSize(kButtonSymbolSize)) + 2 * kButtonPaddingV;
    return {160, static_cast<int>(std::ceil(height))};
}

void SidebarConnectorButton::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void SidebarConnectorButton::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void SidebarConnectorButton::paintEvent(QPaintEvent *) {
    const SidebarStyle style(theme_);
    const QColor green = theme_.color(ThemeColor::success);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), kButtonCornerRadius, kButtonCornerRadius);
    painter.fillPath(plate, hovered_ ? style.hoverFill : withOpacity(style.hoverFill, 0.5));

    qreal x = kButtonPaddingH;
    const int symbol = SymbolLabel::pixelSize(kButtonSymbolSize);
    painter.drawPixmap(QPointF(x, (height() - symbol) / 2.0),
                       IconRegistry::pixmap(QStringLiteral("globe.badge.chevron.backward"), QSize(symbol, symbol),
                                            linked_ ? green : style.muted, devicePixelRatioF()));
    x += symbol + kButtonSpacing;
    // The dot and its gap are taken from the trailing end before the title is laid out. In a
    // button 160 wide, right starts at 150 and falls to 136 while linked, so a long title is
    // elided before it reaches the dot.
    qreal right = width() - kButtonPaddingH;
    if (linked_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(green);
        painter.drawEllipse(QRectF(right - kStatusDot, (height() - kStatusDot) / 2.0, kStatusDot, kStatusDot));
        right -= kStatusDot + kButtonSpacing;
    }
    const QFont font = buttonTitleFont();
    painter.setFont(font);
    painter.setPen(style.text);
    // In a very narrow button right can fall below x; the title's width then stops at 0 instead of
    // going negative.
    const QRectF title(x, 0, std::max<qreal>(0, right - x), height());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, title.width()));
}

} // namespace korvane
