/*
 * Paints a fixed-size button that looks like a search field, and on a click raises the store's
 * search flag and asks it to load past sessions. Hover and theme changes only update stored state
 * and request a repaint. Everything visible is drawn in a single paint pass: the icon from the
 * left, the key badge from the right, then the prompt in the room left between them.
 */
#include "Views/SearchBarPill.h"

#include "Models/SessionStore.h"
#include "Services/KeyMap.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/ReadableColour.h"
#include "Views/SidebarStyle.h"
#include "Views/SymbolLabel.h"
#include "Views/TopBarSurface.h"
#include "Views/UIFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace korvane {

namespace {

constexpr int kSearchPaddingH = 12;
constexpr int kSearchSpacing = 8;

QFont promptFont() {
    return UIFont::system(11.5);
}

QFont hintFont() {
    QFont font = UIFont::system(9, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

SearchBarPill::SearchBarPill(SessionStore &store, const Theme &theme, QWidget *parent)
    : QAbstractButton(parent), store_(store), theme_(theme) {
    setText(tr("Search everything\u2026"));
    setToolTip(tr("Search tabs, sessions, prompts, and Claude resumes (%1)").arg(keyHint()));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, TopBarSurface::kHeight);
    TopBarSurface::addShadow(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        store_.setSearchVisible(true);
        store_.loadClaudeSessionsIfNeeded();
    });
}

QString SearchBarPill::keyHint() const {
    return KeyMap::shortcutText(AppCommand::searchEverything);
}

// An equal theme is dropped, which saves a repaint. No child widgets need restyling, since
// painting reads theme_ directly.
void SearchBarPill::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        update();
    }
}

QSize SearchBarPill::sizeHint() const {
    return {kWidth, TopBarSurface::kHeight};
}

void SearchBarPill::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    hovering_ = true;
    update();
}

void SearchBarPill::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    hovering_ = false;
    update();
}

void SearchBarPill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TopBarSurface::paint(painter, QRectF(rect()), theme_,
                         hovering_ ? TopBarSurface::kHoveredStrokeOpacity : TopBarSurface::kStrokeOpacity);
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    const int symbol = SymbolLabel::pixelSize(11);
    // x is the running left edge: it starts at the padding and, after the icon, moves on by the
    // icon's size plus the spacing to where the prompt begins.
    qreal x = kSearchPaddingH;
    painter.drawPixmap(
        QPointF(x, (height() - symbol) / 2.0),
        IconRegistry::pixmap(QStringLiteral("magnifyingglass"), QSize(symbol, symbol), secondary, devicePixelRatioF()));
    x += symbol + kSearchSpacing;

    const QFont hint = hintFont();
    const QFontMetricsF hintMetrics(hint);
    const QString key = keyHint();
    // The badge is sized from the key text, with 5 of padding at each side and 2 above and below.
    // It has to be measured before the prompt, whose width depends on it. For a text 30 wide, the
    // badge is 40 wide and starts at 320 - 12 - 40 = 268, so the prompt must end by 256.
    const QSizeF badge(hintMetrics.horizontalAdvance(key) + 10, hintMetrics.height() + 4);
    const QRectF badgeRect(width() - kSearchPaddingH - badge.width(), (height() - badge.height()) / 2.0, badge.width(),
                           badge.height());
    QPainterPath plate;
    plate.addRoundedRect(badgeRect, 4, 4);
    // The pill lies on the top bar over the window's gradient: the key's ink
    // reads wherever along it the pill shows.
    const QColor wash = withOpacity(theme_.color(ThemeColor::primary), 0.07);
    const ReadableInk keyInk = SidebarStyle::readableOn(theme_.color(ThemeColor::tertiaryLabel), theme_,
                                                        {theme_.color(ThemeColor::ultraThinMaterial), wash});
    // When the readable ink comes with a plate of its own, that replaces the faint wash behind the
    // key.
    painter.fillPath(plate, keyInk.plate.value_or(wash));
    painter.setFont(hint);
    painter.setPen(keyInk.ink);
    painter.drawText(badgeRect, Qt::AlignCenter, key);

    painter.setFont(promptFont());
    painter.setPen(secondary);
    // A long key text could push the badge past the prompt's start; the width then stops at zero
    // instead of going negative.
    const QRectF prompt(x, 0, std::max<qreal>(0, badgeRect.left() - 12 - x), height());
    painter.drawText(prompt, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(promptFont()).elidedText(text(), Qt::ElideRight, prompt.width()));
}

} // namespace korvane
