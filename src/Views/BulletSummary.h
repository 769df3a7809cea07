#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace korvane {

// A model-written summary as at most six bullet points: each a small dot
// beside a line of selectable text that wraps, its dot beside the first
// line; or a dimmed placeholder when the text yields no bullet.
class BulletSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBullets = 6;
    static constexpr qreal kDotSize = 3.5;
    // The dot's bottom sits this far above the first line's baseline.
    static constexpr qreal kDotLift = 3.5;

    struct Style {
        QFont font;
        QColor color;       // the bullet texts
        QColor bulletColor; // the dots
        QColor placeholderColor;
    };

    BulletSummary(const QString &text, const Style &style, const QString &placeholder, QWidget *parent = nullptr);

    // The bullets shown, in order; empty while the placeholder shows.
    QStringList bullets() const { return m_bullets; }
    // The placeholder's label, present only while it shows.
    QLabel *placeholderLabel() const { return m_placeholder; }
    // The text label of each bullet, in order.
    QList<QLabel *> bulletLabels() const { return m_labels; }

    // The same bullets in other colours; the font stays.
    void setColors(const Style &style);

private:
    QStringList m_bullets;
    QList<QWidget *> m_dots;
    QLabel *m_placeholder = nullptr;
    QList<QLabel *> m_labels;
};

} // namespace korvane
