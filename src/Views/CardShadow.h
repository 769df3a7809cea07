#pragma once

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace korvane {

// The soft shadow under a card, drawn by a sibling just behind the card so
// it can reach past the card's frame. It paints a small blurred plate
// stretched around its edges (nine-patch), so it costs the same at any card
// size and never re-renders the card's live content the way a graphics
// effect would. It follows the card's geometry, visibility and stacking.
class CardShadow : public QWidget {
    Q_OBJECT
public:
    struct Style {
        qreal opacity = 0.18;
        qreal radius = 10;
        QPointF offset{-2, 2};
        qreal cornerRadius = 12;

        bool operator==(const Style &) const = default;
    };

    // Attaches to `card`; it moves with the card to a new parent.
    explicit CardShadow(QWidget &card);

    void setStyle(const Style &style);
    const Style &style() const { return m_style; }
    // Call after the card moved, resized, changed parent or visibility.
    void follow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int margin() const;
    void renderPlate();

    QPointer<QWidget> m_card;
    Style m_style;
    QPixmap m_plate;
};

} // namespace korvane
