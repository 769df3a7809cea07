#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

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

    // Shows `content` (taking it) beside `anchor`; an open popover moves and
    // swaps its content. Without an anchor on screen the card opens at
    // `fallback`, in global coordinates.
    void open(QWidget *content, QWidget *anchor, QPoint fallback = QPoint());
    // Hides the card without reporting a dismissal.
    void dismiss();
    QWidget *content() const { return content_; }
    // The colour behind the content and its 1-pixel edge.
    void setPanel(const QColor &fill, const QColor &edge);

    // The card's top-left corner for a card of `size` beside an anchor at
    // `anchor` (global), kept inside `screen` where it can be.
    static QPoint placement(Side side, const QRect &anchor, QSize size, const QRect &screen);

protected:
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Side side_;
    std::function<void()> onDismissed_;
    QPointer<QWidget> content_;
    bool quiet_ = false;
    QColor fill_;
    QColor edge_;
};

} // namespace korvane
