#pragma once

#include <QWidget>

namespace korvane {

// The black drop shadow under one card, a widget of its own stacked just
// below the card so that it falls over the cards behind. It never takes the
// mouse.
class CardShadow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kOffsetY = 2;
    static constexpr double kCornerRadius = 12;

    explicit CardShadow(QWidget *parent = nullptr);

    // Places the shadow for a card at `cardRect` (parent coordinates).
    void setCard(const QRect &cardRect, double opacity, double radius);
    double opacity() const { return opacity_; }
    double radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect card_;
    double opacity_ = 0;
    double radius_ = 0;
};

} // namespace korvane
