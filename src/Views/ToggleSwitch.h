#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace korvane {

// An on/off switch: a track that fills with its tint when on and a round
// knob that slides to the on side. It is a checkable button, so `toggled`
// reports every flip; a disabled switch is drawn faded and takes no clicks.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 38;
    static constexpr int kHeight = 22;

    explicit ToggleSwitch(const QColor &tint, QWidget *parent = nullptr);

    QColor tint() const { return tint_; }
    void setTint(const QColor &tint);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor tint_;
    // Where the knob is: 0 off, 1 on.
    qreal position_ = 0;
    QVariantAnimation *slide_;
};

} // namespace korvane
