#pragma once

#include "Views/Theme.h"

#include <QAbstractButton>

class QVariantAnimation;

namespace korvane {

// One of the home page's big tiles: a symbol on a tinted square at the top,
// the title and a two-line description at the bottom, on a card. The card
// grows a little under the pointer, with an accent glow and edge, and gives
// a little while pressed. Only the card (not the room its shadow needs)
// takes clicks.
class HomeTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 148;
    static constexpr qreal kCornerRadius = 14;
    // Room around the card for its shadow and its growth.
    static constexpr int kShadowMargin = 7;
    static constexpr qreal kHoverScale = 1.012;
    static constexpr qreal kPressedScale = 0.98;

    HomeTile(const QString &symbol, const QString &title, const QString &subtitle, const Theme &theme,
             QWidget *parent = nullptr);

    QString symbol() const { return symbol_; }
    QString title() const { return text(); }
    QString subtitle() const { return subtitle_; }
    // The scale the card is heading to: pressed, else hovered, else 1.
    qreal targetScale() const;
    // The description as drawn at the current width: at most two lines, the
    // second cut with an ellipsis when the text runs on.
    QStringList subtitleLines() const;

    // Drawn again in the colours of `theme`.
    void setTheme(const Theme &theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRectF cardRect() const;
    void setHovering(bool hovering);
    void followPressed();

    QString symbol_;
    QString subtitle_;
    Theme theme_;
    bool hovering_ = false;
    qreal hover_ = 0; // 0 at rest, 1 fully hovered
    qreal scale_ = 1;
    QVariantAnimation *hoverAnimation_;
    QVariantAnimation *scaleAnimation_;
};

} // namespace korvane
