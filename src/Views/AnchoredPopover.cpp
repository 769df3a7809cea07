#include "Views/AnchoredPopover.h"

#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

namespace {

// The gap between the anchor and the card.
constexpr int kGap = 6;

// `at` moved as little as it takes to keep a card of `size` inside `room`,
// where it can be.
QPoint keptInside(QPoint at, QSize size, const QRect &room) {
    if (room.isValid()) {
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    }
    return at;
}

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
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card sizes its content itself (see place): a content whose texts
    // wrap would otherwise be kept at its full height however short the
    // window, never giving its own scrolling part the squeeze.
    scroll_->setWidgetResizable(false);
    // The card's own fill shows through.
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_);
}

QPoint AnchoredPopover::placement(Side side, const QRect &anchor, QSize size, const QRect &room) {
    QPoint at;
    if (side == Side::below) {
        at = QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + kGap);
        if (at.y() + size.height() > room.bottom() + 1) {
            at.setY(anchor.top() - kGap - size.height());
        }
    } else {
        // Beside the anchor on its trailing side, where the stage has room;
        // on the leading side when the trailing one has none.
        at = QPoint(anchor.right() + 1 + kGap, anchor.top());
        if (at.x() + size.width() > room.right() + 1) {
            at.setX(anchor.left() - kGap - size.width());
        }
    }
    return keptInside(at, size, room);
}

void AnchoredPopover::open(QWidget *content, QWidget *anchor, QPoint fallback) {
    if (content_ != content) {
        if (content_) {
            content_->removeEventFilter(this);
            scroll_->takeWidget();
            content_->deleteLater();
        }
        content_ = content;
        // Taken by the scroll area, a widget fills its background; the
        // content draws as it always did.
        const bool fills = content->autoFillBackground();
        scroll_->setWidget(content);
        content->setAutoFillBackground(fills);
        content->installEventFilter(this);
    }
    anchor_ = anchor;
    fallback_ = fallback;
    place();
    show();
    setFocus(Qt::PopupFocusReason);
}

QRect AnchoredPopover::bounds() const {
    const bool anchored = anchor_ != nullptr && anchor_->isVisible();
    QScreen *screen = anchored ? anchor_->screen() : this->screen();
    QRect room = screen != nullptr ? screen->availableGeometry() : QRect();
    const QWidget *window = anchored                    ? anchor_->window()
                            : parentWidget() != nullptr ? parentWidget()->window()
                                                        : nullptr;
    if (window != nullptr && window->isVisible()) {
        // Below the window's menu bar, which stays in sight.
        const auto *main = qobject_cast<const QMainWindow *>(window);
        const QWidget *content = main != nullptr && main->centralWidget() != nullptr ? main->centralWidget() : window;
        const QRect inside(content->mapToGlobal(QPoint(0, 0)), content->size());
        room = room.isValid() ? room & inside : inside;
    }
    return room;
}

void AnchoredPopover::place() {
    if (!content_) {
        return;
    }
    placing_ = true;
    const QRect room = bounds();
    const QSize wanted = content_->sizeHint().expandedTo(content_->minimumSizeHint());
    const int edges = 2; // the card's 1-pixel edge, above and below
    const int tallest = room.isValid() ? std::max(0, room.height() - edges) : wanted.height();
    const int height = std::min(wanted.height(), tallest);
    // Squeezed to the room where it can be; what cannot be squeezed scrolls.
    const int least = content_->minimumSizeHint().height();
    const int bar = least > height ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
    scroll_->setFixedSize(wanted.width() + bar, height);
    content_->resize(wanted.width(), std::max(height, least));
    layout()->activate();
    adjustSize();
    const bool anchored = anchor_ != nullptr && anchor_->isVisible();
    if (anchored) {
        const QRect anchorRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
        move(placement(side_, anchorRect, size(), room));
    } else {
        move(keptInside(fallback_, size(), room));
    }
    placing_ = false;
}

bool AnchoredPopover::eventFilter(QObject *watched, QEvent *event) {
    // The content grew or shrank (a section came or went): the card follows,
    // once the content has laid itself out.
    if (watched == content_ && event->type() == QEvent::LayoutRequest && !placing_ && isVisible()) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) {
                place();
            }
        });
    }
    return QFrame::eventFilter(watched, event);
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
