#pragma once

#include <QColor>
#include <QWidget>

namespace korvane {

// The product name drawn as a text logo: "orvik." in one bold run, letters
// and full stop in the one colour. Whoever places it chooses size and colour.
class OrvikWordmark : public QWidget {
    Q_OBJECT
public:
    OrvikWordmark(qreal pointSize, const QColor &color, QWidget *parent = nullptr);

    qreal pointSize() const { return m_pointSize; }
    QColor color() const { return m_color; }
    void setPointSize(qreal pointSize);
    void setColor(const QColor &color);

    QString text() const;
    QFont markFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_pointSize;
    QColor m_color;
};

} // namespace korvane
