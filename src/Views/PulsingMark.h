#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace korvane {

// The breathing mark at the head of the planned-project cards: a tinted
// circle that swings between two scales, eased, reversing forever while the
// mark is on screen; an optional still inner circle; and a still symbol on
// top.
class PulsingMark : public QWidget {
    Q_OBJECT
public:
    struct Look {
        qreal diameter = 44;
        qreal smallScale = 0.96;
        qreal largeScale = 1.12;
        QColor fill;
        std::optional<std::pair<qreal, QColor>> innerCircle; // diameter, fill
        QString symbol;
        qreal symbolSize = 18;
        QColor tint;
    };
    // Each way of the swing takes this long.
    static constexpr int kHalfSwingMs = 1200;

    explicit PulsingMark(const Look &look, QWidget *parent = nullptr);

    // The outer circle's scale now.
    qreal scale() const { return scale_; }
    bool isPulsing() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Look look_;
    qreal scale_;
    QVariantAnimation *swing_;
};

} // namespace korvane
