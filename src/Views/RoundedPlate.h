#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace korvane {

// A rounded rectangle filled behind whatever the owner lays on it: the
// plates of rows, chips, text boxes and sections. A negative radius draws a
// capsule (half the height).
class RoundedPlate : public QWidget {
    Q_OBJECT
public:
    RoundedPlate(const QColor &fill, qreal radius, QWidget *parent = nullptr);

    QColor fill() const { return m_fill; }
    // Each repaints only when the value differs.
    void setFill(const QColor &fill);
    // A line just inside the edge, 1 pixel wide unless given, none by
    // default.
    void setStroke(const std::optional<QColor> &stroke, qreal width = 1);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
    std::optional<QColor> m_stroke;
    qreal m_strokeWidth = 1;
};

} // namespace korvane
