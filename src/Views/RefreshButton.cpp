/*
 * Swaps a push button's label and icon for a centred spinner while a refresh runs, and holds its
 * size hint fixed so the swap moves nothing around it.
 */
#include "Views/RefreshButton.h"

#include "Views/BusyIndicator.h"
#include "Views/IconRegistry.h"
#include "Views/UIFont.h"

namespace korvane {

RefreshButton::RefreshButton(const QColor &ink, qreal pointSize, QWidget *parent)
    : QPushButton(parent), spinner_(new BusyIndicator(BusyIndicator::Size::small, ink, this)),
      icon_(IconRegistry::icon(QStringLiteral("arrow.clockwise"), ink)) {
    setObjectName(QStringLiteral("refresh"));
    setAutoDefault(false);
    setFont(UIFont::system(pointSize));
    setText(QStringLiteral("Refresh"));
    setIcon(icon_);
    spinner_->hide();
    // Taken once, after the font, text and icon are set; measured earlier, or while refreshing
    // with both removed, the hint would not fit them.
    idleHint_ = QPushButton::sizeHint();
}

void RefreshButton::setInk(const QColor &ink) {
    spinner_->setTint(ink);
    icon_ = IconRegistry::icon(QStringLiteral("arrow.clockwise"), ink);
    // While the spinner shows, the new icon only waits in icon_; setRefreshing(false) puts it on
    // the button.
    if (!refreshing_) {
        setIcon(icon_);
    }
}

void RefreshButton::setRefreshing(bool refreshing) {
    if (refreshing == refreshing_) {
        return;
    }
    refreshing_ = refreshing;
    setText(refreshing ? QString() : QStringLiteral("Refresh"));
    setIcon(refreshing ? QIcon() : icon_);
    setEnabled(!refreshing);
    spinner_->setVisible(refreshing);
}

QSize RefreshButton::sizeHint() const {
    // The same size either way, so the row does not shift.
    return idleHint_;
}

void RefreshButton::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    const QSize edge = spinner_->sizeHint();
    spinner_->setGeometry(QRect(rect().center() - QPoint(edge.width() / 2, edge.height() / 2), edge));
}

} // namespace korvane
