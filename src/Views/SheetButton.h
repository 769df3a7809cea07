#pragma once

#include "Models/Motion.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QVariantAnimation;

namespace korvane {

class BusyIndicator;

// A button of a sheet that takes the full width it is given: a title with an
// optional symbol before or after it, centred on a rounded rectangle with a
// fill and a hairline drawn inside its edge. While busy, a small spinner
// turns where the symbol goes. A new look takes its colours over the motion
// it is given; texts and symbols change at once.
class SheetButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 10;
    static constexpr int kPaddingV = 11;
    static constexpr int kSpacing = 6;

    struct Look {
        QString title;
        QString symbol; // none when empty
        bool symbolAfterTitle = false;
        qreal titleSize = 12.5;
        qreal symbolSize = 11;
        QColor ink; // title and symbol
        QColor fill;
        QColor stroke = Qt::transparent;
        bool busy = false; // a spinner in the symbol's place

        bool operator==(const Look &) const = default;
    };

    explicit SheetButton(const Look &look, QWidget *parent = nullptr);

    // The look last set; while its colours are on their way, `shownInk()`
    // and `shownFill()` are what is drawn.
    const Look &look() const { return look_; }
    void setLook(const Look &look, const Motion &motion = Motion::immediate());
    QColor shownInk() const;
    QColor shownFill() const;
    // The spinner while the look is busy, else null.
    BusyIndicator *spinner() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor shown(const QColor &from, const QColor &to) const;
    // The edge of the symbol's square, or of the spinner's; 0 without either.
    int symbolEdge() const;
    qreal titleWidth() const;
    // Where the centred symbol and title begin.
    qreal contentLeft() const;
    // Where the symbol's square stands; the title fills the rest of the
    // centred content.
    QRectF symbolRect() const;
    void syncSpinner();

    Look look_;
    Look from_;
    // How far the colours have gone from `from_` to `look_`: 0 to 1.
    qreal progress_ = 1;
    QVariantAnimation *fade_;
    BusyIndicator *spinner_ = nullptr;
};

} // namespace korvane
