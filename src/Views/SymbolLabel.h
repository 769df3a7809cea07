#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace korvane {

// A named symbol drawn at the size of text of `pointSize`, in one colour, as
// a plain label (it takes no input of its own).
class SymbolLabel : public QLabel {
    Q_OBJECT
public:
    SymbolLabel(const QString &symbol, qreal pointSize, const QColor &tint, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor tint() const { return m_tint; }
    // Each redraws only when the value differs.
    void setSymbol(const QString &symbol);
    void setTint(const QColor &tint);

    // The edge in pixels of a symbol set beside text of `pointSize`.
    static int pixelSize(qreal pointSize);

private:
    void render();

    QString m_symbol;
    qreal m_pointSize;
    QColor m_tint;
};

} // namespace korvane
