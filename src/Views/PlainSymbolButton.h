#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

namespace korvane {

// A symbol that is a button without any button chrome, described by its
// tooltip alone: the small actions of panel headers and rows.
class PlainSymbolButton : public QToolButton {
    Q_OBJECT
public:
    PlainSymbolButton(const QString &symbol, qreal pointSize, const QColor &tint, const QString &tooltip,
                      QWidget *parent = nullptr);

    // Redraws with another symbol, tint and tooltip.
    void setSymbol(const QString &symbol, const QColor &tint, const QString &tooltip);
    QString symbol() const { return m_symbol; }

private:
    QString m_symbol;
};

} // namespace korvane
