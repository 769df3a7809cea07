/*
 * Paints a sidebar row by hand, with symbol, title and optional count, and turns pointer events
 * into signals. The setters store a value and ask for a repaint only when it differs, so repeated
 * calls with the same state cost no drawing. Entering and leaving are merely reported through
 * hoverChanged; the fill appears once setHighlighted is called from outside.
 */
#include "Views/SidebarActionRow.h"

#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/SidebarStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace korvane {

namespace {

constexpr qreal kCornerRadius = 9;
constexpr int kPaddingX = 10;
constexpr int kSymbolBox = 18;
constexpr int kSymbolSize = 12;
constexpr int kSpacing = 9;

} // namespace

SidebarActionRow::SidebarActionRow(QString hoverID, QString symbol, QString title, const Theme &theme, QWidget *parent)
    : QWidget(parent), hoverID_(std::move(hoverID)), symbol_(std::move(symbol)), title_(std::move(title)),
      theme_(theme) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Reads the member, because the title parameter has already been moved from. The row paints
    // its text itself, so this name is what assistive tools get.
    setAccessibleName(title_);
}

void SidebarActionRow::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        update();
    }
}

void SidebarActionRow::setBadge(std::optional<int> count) {
    if (count != badge_) {
        badge_ = count;
        update();
    }
}

void SidebarActionRow::setHighlighted(bool highlighted) {
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        update();
    }
}

QSize SidebarActionRow::sizeHint() const {
    return {200, kHeight};
}

// Lays out from both ends: the symbol takes the left, the badge the right, and the title gets what
// remains between x and right.
void SidebarActionRow::paintEvent(QPaintEvent *) {
    const SidebarStyle style(theme_);
    const QColor ink = withOpacity(style.text, 0.85);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (highlighted_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(shape, style.hoverFill);
    }
    int x = kPaddingX;
    // Centres the symbol in its box: with a height of 34 it starts at x = 10 + 3 = 13 and y = 11,
    // and the title then starts at 10 + 18 + 9 = 37.
    const QRect symbolBox(x + (kSymbolBox - kSymbolSize) / 2, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize);
    painter.drawPixmap(symbolBox, IconRegistry::pixmap(symbol_, symbolBox.size(), ink, devicePixelRatioF()));
    x += kSymbolBox + kSpacing;

    int right = width() - kPaddingX;
    // Tests whether a count is set, not its value, so a count of 0 still draws a badge.
    if (badge_) {
        QFont font = SidebarStyle::font(9, QFont::Bold);
        font.setStyleHint(QFont::SansSerif);
        const QString count = QString::number(*badge_);
        const QFontMetrics metrics(font);
        const int badgeWidth = metrics.horizontalAdvance(count) + 10;
        const QRectF capsule(right - badgeWidth, (height() - metrics.height() - 2) / 2.0, badgeWidth,
                             metrics.height() + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(style.text, 0.12));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(capsule, Qt::AlignCenter, count);
        // Ends the title before the badge: in a row 200 wide with a badge of 22, the capsule
        // starts at 168 and the title stops at 159.
        right = int(capsule.left()) - kSpacing;
    }
    const QFont titleFont = SidebarStyle::font(12.5, QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(ink);
    // In a very narrow row right can fall below x; the width is then held at 0 rather than going
    // negative.
    const QRect titleBox(x, 0, std::max(0, right - x), height());
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(titleFont).elidedText(title_, Qt::ElideRight, titleBox.width()));
}

void SidebarActionRow::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    emit hoverChanged(true);
}

void SidebarActionRow::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    emit hoverChanged(false);
}

void SidebarActionRow::mousePressEvent(QMouseEvent *event) {
    // The press is only remembered here; click_ decides at the release, given the row's rectangle,
    // whether the two make a click.
    click_.press(*event);
    event->accept();
}

void SidebarActionRow::mouseReleaseEvent(QMouseEvent *event) {
    if (click_.release(*event, rect())) {
        emit clicked();
    }
}

} // namespace korvane
