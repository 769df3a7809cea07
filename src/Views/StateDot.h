#pragma once

#include <QColor>
#include <QWidget>

namespace korvane {

// A small filled circle that tells a state by its colour.
class StateDot : public QWidget {
    Q_OBJECT
public:
    explicit StateDot(int diameter, const QColor &color = {}, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Repaints only when the colour differs.
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace korvane
