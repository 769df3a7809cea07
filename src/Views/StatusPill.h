#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace korvane {

// A coloured dot and one line of text on a capsule with a hairline edge:
// the state of a link at a glance. It asks for the width of its whole text
// and, given less, cuts the text at its end.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDot = 6;
    static constexpr int kSpacing = 7;
    static constexpr int kPaddingH = 10;
    static constexpr int kPaddingV = 6;

    struct Look {
        QFont font;
        QColor ink;
        QColor fill;
        QColor stroke;
    };

    explicit StatusPill(const Look &look, QWidget *parent = nullptr);

    QString text() const { return text_; }
    QColor dotColor() const { return dot_; }
    // What fits of the text at the present width.
    QString shownText() const;
    // Repaints, and asks for a new width, only when something differs.
    void setStatus(const QString &text, const QColor &dot);
    void setLook(const Look &look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF textRect() const;

    Look look_;
    QString text_;
    QColor dot_;
};

} // namespace korvane
