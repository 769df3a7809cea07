#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace korvane {

// A circular indicator of work whose end is not known: a ring of spokes whose
// brightest spoke turns. Small sits in a row of text, large stands alone on a
// card. It turns only while it is on screen, so a hidden one costs nothing.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Size { small, large };

    static constexpr int kSpokes = 12;
    // Time for the brightest spoke to go once around.
    static constexpr int kTurnMs = 1000;

    explicit BusyIndicator(Size size, const QColor &tint = QColor(), QWidget *parent = nullptr);

    // The edge of the square the indicator takes, in logical pixels.
    static int edge(Size size);

    Size indicatorSize() const { return size_; }
    QColor tint() const { return tint_; }
    // An invalid colour draws in the palette's text colour.
    void setTint(const QColor &tint);

    bool isSpinning() const;
    // Which spoke is brightest now.
    int phase() const { return phase_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Size size_;
    QColor tint_;
    QTimer *timer_;
    int phase_ = 0;
};

} // namespace korvane
