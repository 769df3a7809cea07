#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

class QScrollArea;

namespace korvane {

// A card that pops up beside the control it belongs to and goes away on a
// click elsewhere or on Escape. It holds one content widget at a time, made
// anew for each opening, and reports every way it closes through
// `onDismissed`, so the flag that shows it can follow.
class AnchoredPopover : public QFrame {
    Q_OBJECT
public:
    // Where the card stands relative to its anchor.
    enum class Side { below, beside };

    AnchoredPopover(Side side, std::function<void()> onDismissed, QWidget *parent);

    // Shows `content` (taking it) beside `anchor`, inside the anchor's window;
    // an open popover moves and swaps its content. Without an anchor on
    // screen the card opens at `fallback`, in global coordinates. Content
    // taller than the window scrolls, and the card follows its content's
    // size while it is open.
    void open(QWidget *content, QWidget *anchor, QPoint fallback = QPoint());
    // Hides the card without reporting a dismissal.
    void dismiss();
    QWidget *content() const { return content_; }
    // The colour behind the content and its 1-pixel edge.
    void setPanel(const QColor &fill, const QColor &edge);

    // The card's top-left corner for a card of `size` beside an anchor at
    // `anchor` (global), kept inside `room` where it can be.
    static QPoint placement(Side side, const QRect &anchor, QSize size, const QRect &room);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Sizes the card to its content, as far as the window lets it, and puts
    // it in place.
    void place();
    // The room the card may take, in global coordinates: the window the
    // anchor lies in, on its screen.
    QRect bounds() const;

    Side side_;
    std::function<void()> onDismissed_;
    QScrollArea *scroll_;
    QPointer<QWidget> content_;
    QPointer<QWidget> anchor_;
    QPoint fallback_;
    bool placing_ = false;
    bool quiet_ = false;
    QColor fill_;
    QColor edge_;
};

} // namespace korvane
