#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace korvane {

// A dimmed backdrop behind a modal layer: it covers the whole window, takes
// every click that lands on it so nothing behind reacts, and runs its action
// on a single click (press and release on the backdrop).
class LayerBackdrop : public QWidget {
    Q_OBJECT
public:
    LayerBackdrop(const QColor &color, std::function<void()> onClick, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // 0 to 1: how far the backdrop has faded in.
    void setVisibility(qreal visibility);
    qreal visibility() const { return m_visibility; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_color;
    std::function<void()> m_onClick;
    qreal m_visibility = 1.0;
    bool m_pressed = false;
};

} // namespace korvane
