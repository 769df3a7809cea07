#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

namespace korvane {

// A short text, optionally after a symbol, on a filled capsule: the model
// badge, the exit-code badge, the "live" pill and the notebook's agent pills.
// It is a button; a badge that only informs passes the mouse through.
class CapsuleBadge : public QAbstractButton {
    Q_OBJECT
public:
    struct Style {
        QString symbol; // none when empty
        qreal symbolSize = 9;
        QFont font;
        QColor ink; // text and symbol
        QColor fill;
        int paddingH = 5;
        int paddingV = 2;
        int spacing = 3; // between symbol and text
    };

    CapsuleBadge(const QString &text, const Style &style, bool interactive, QWidget *parent = nullptr);

    // A small bold tag in `tint` on a faint wash of the same colour (the
    // exit-code badge, the "live" pill).
    static Style tag(const QColor &tint);
    // An agent tool's model label: small secondary text on a faint wash of
    // the primary colour.
    static Style modelTag(const QColor &secondary, const QColor &primary);

    const Style &style() const { return m_style; }
    void setStyle(const Style &style);
    // Repaints and re-measures only when the text differs.
    void setBadgeText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
};

} // namespace korvane
