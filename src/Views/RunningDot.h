#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace korvane {

// A small status dot that breathes: it starts dim and, from the moment it is
// shown, swings between dim and full strength, eased, forever. The swing runs
// only while the dot is on screen.
class RunningDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 8;
    static constexpr qreal kDim = 0.35;
    // Each way of the swing takes this long.
    static constexpr int kHalfSwingMs = 900;

    explicit RunningDot(const QColor &color, QWidget *parent = nullptr);

    QColor color() const { return color_; }
    // Repaints only when the colour differs.
    void setColor(const QColor &color);
    // The dot's opacity now, from kDim to 1.
    qreal opacity() const { return opacity_; }
    bool isPulsing() const;

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor color_;
    qreal opacity_ = kDim;
    QVariantAnimation *swing_;
};

} // namespace korvane
