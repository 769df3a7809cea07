#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace korvane {

class SymbolLabel;

// A symbol on a filled circle that can breathe: once shown, the circle grows
// and shrinks between two scales for as long as it is on screen, easing in
// and out each way, while the symbol stays still. The badges at the head of
// the setup and first-run screens.
class BreathingBadge : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        qreal symbolSize = 24; // semibold, in `tint`
        QColor tint;
        QColor fill;
        int diameter = 60;
        // The circle's scale at rest and at its fullest; equal values keep
        // it still.
        qreal restScale = 1;
        qreal fullScale = 1;
        double secondsEachWay = 0;
        bool operator==(const Look &) const = default;
    };

    explicit BreathingBadge(const Look &look, QWidget *parent = nullptr);

    const Look &look() const { return look_; }
    void setLook(const Look &look);
    // The circle's scale now.
    qreal circleScale() const;
    bool isBreathing() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Look look_;
    SymbolLabel *symbol_;
    QVariantAnimation *breath_;
    qreal phase_ = 0; // 0 at rest, 1 at the fullest
};

} // namespace korvane
