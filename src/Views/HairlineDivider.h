#pragma once

#include <QColor>
#include <QWidget>

namespace korvane {

// A one-pixel horizontal rule across the width it is given.
class HairlineDivider : public QWidget {
    Q_OBJECT
public:
    explicit HairlineDivider(const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace korvane
