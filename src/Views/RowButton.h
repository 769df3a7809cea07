#pragma once

#include <QAbstractButton>
#include <QColor>

namespace korvane {

// A clickable row drawn as a rounded plate; its contents are child widgets
// in a layout the owner sets, and the whole plate takes the click.
class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    RowButton(const QColor &fill, qreal cornerRadius, QWidget *parent = nullptr);

    void setFill(const QColor &fill);
    QColor fill() const { return m_fill; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
};

} // namespace korvane
