#include "Views/AnchoredPopover.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

namespace {

// The gap between the anchor and the card.
constexpr int kGap = 6;

} // namespace

AnchoredPopover::AnchoredPopover(Side side, std::function<void()> onDismissed, QWidget *parent)
    : QFrame(parent, Qt::Popup), side_(side), onDismissed_(std::move(onDismissed)) {
    setFrameShape(QFrame::NoFrame);
    // The card itself takes the keyboard when it opens, so no field of its
    // content is focused before the user clicks into it; Escape still
    // reaches the card.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSizeConstraint(QLayout::SetFixedSize);
}

QPoint AnchoredPopover::placement(Side side, const QRect &anchor, QSize size, const QRect &screen) {
    QPoint at;
    if (side == Side::below) {
        at = QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + kGap);
        if (at.y() + size.height() > screen.bottom() + 1) {
            at.setY(anchor.top() - kGap - size.height());
        }
    } else {
        // Beside the anchor on its trailing side, where the stage has room;
        // on the leading side when the trailing one has none.
        at = QPoint(anchor.right() + 1 + kGap, anchor.top());
        if (at.x() + size.width() > screen.right() + 1) {
            at.setX(anchor.left() - kGap - size.width());
        }
    }
    if (screen.isValid()) {
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    }
    return at;
}

void AnchoredPopover::open(QWidget *content, QWidget *anchor, QPoint fallback) {
    if (content_ != content) {
        if (content_) {
            content_->deleteLater();
        }
        content_ = content;
        layout()->addWidget(content);
    }
    adjustSize();
    const bool anchored = anchor != nullptr && anchor->isVisible();
    QScreen *screen = anchored ? anchor->screen() : this->screen();
    const QRect bounds = screen != nullptr ? screen->availableGeometry() : QRect();
    if (anchored) {
        const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        move(placement(side_, anchorRect, size(), bounds));
    } else {
        move(fallback);
    }
    show();
    setFocus(Qt::PopupFocusReason);
}

void AnchoredPopover::setPanel(const QColor &fill, const QColor &edge) {
    fill_ = fill;
    edge_ = edge;
    update();
}

void AnchoredPopover::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), fill_.isValid() ? fill_ : palette().color(QPalette::Window));
    if (edge_.isValid()) {
        painter.setPen(QPen(edge_, 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void AnchoredPopover::dismiss() {
    quiet_ = true;
    hide();
    quiet_ = false;
}

void AnchoredPopover::hideEvent(QHideEvent *event) {
    QFrame::hideEvent(event);
    if (content_) {
        content_->deleteLater();
        content_ = nullptr;
    }
    if (!quiet_ && onDismissed_) {
        onDismissed_();
    }
}

} // namespace korvane
