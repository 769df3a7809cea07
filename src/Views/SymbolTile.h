#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace korvane {

class SymbolLabel;

// A symbol on a rounded square washed in its own tint: the kind tile of a
// search hit, the agent badge of a recent session.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    // `edge` square points, corners of `radius`, the symbol at `symbolSize`
    // (semibold) in `tint` on the tint at `washOpacity`.
    SymbolTile(const QString &symbol, const QColor &tint, int edge, qreal radius, qreal symbolSize, double washOpacity,
               QWidget *parent = nullptr);

    QString symbol() const;
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    void setWashOpacity(double washOpacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
    qreal m_radius;
    double m_washOpacity;
    SymbolLabel *m_symbol;
};

} // namespace korvane
