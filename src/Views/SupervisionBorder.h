#pragma once

#include <QWidget>

class QVariantAnimation;

namespace korvane {

// The softly breathing green frame a card wears while autonomous mode
// supervises its terminal. It only draws: every click, drag and right-click
// passes through to the card under it. The breathing runs only while the
// frame is on screen, and each showing starts from its calm look.
class SupervisionBorder : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kLineWidth = 2;
    static constexpr int kBreathMs = 900; // each way
    static constexpr int kFadeMs = 350;

    explicit SupervisionBorder(qreal cornerRadius, QWidget *parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    // 0 in the calm look, 1 in the bright one.
    qreal pulse() const { return m_pulse; }
    bool isBreathing() const;
    // What the frame draws at `pulse`: the glow's opacity and radius and the
    // whole frame's opacity.
    struct Look {
        qreal glowOpacity;
        qreal glowRadius;
        qreal opacity;
    };
    static Look lookAt(qreal pulse);

    // Fades in, or fades out and then hides.
    void setShown(bool shown);
    // Shown, or on its way in.
    bool isWanted() const { return m_wanted; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_cornerRadius;
    qreal m_pulse = 0;
    qreal m_fadeOpacity = 0;
    bool m_wanted = false;
    QVariantAnimation *m_breath;
    QVariantAnimation *m_fade;
};

} // namespace korvane
