#pragma once

#include <QWidget>

class QVariantAnimation;

namespace korvane {

// A blue dashed outline whose dashes march round the edge of a card while
// the autonomous-mode intake is open, marking every terminal at once. Purely
// decorative: every click, selection and drag passes through to the card.
class AFKSelectionBorder : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kLineWidth = 2;
    static constexpr qreal kDash = 7;
    static constexpr qreal kGap = 6;
    static constexpr int kMarchPeriodMs = 600;
    static constexpr int kFadeMs = 200;

    explicit AFKSelectionBorder(qreal cornerRadius, QWidget *parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    // Dash phase in points: runs from 0 to -(dash + gap) once per period.
    qreal phase() const { return m_phase; }
    bool isMarching() const;

    // Fades in and starts the march, or fades out and then hides.
    void setShown(bool shown);

    // The path the line follows: the rounded outline inset by half the line
    // width, so the whole line stays within `frame`.
    static QRectF strokeRect(const QRectF &frame);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_cornerRadius;
    qreal m_phase = 0;
    qreal m_opacity = 0;
    QVariantAnimation *m_march;
    QVariantAnimation *m_fade;
};

} // namespace korvane
