#pragma once

#include "Views/Motion.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QVariantAnimation;

namespace korvane {

// A button of a sheet that takes the full width it is given: a title with an
// optional symbol before or after it, centred on a rounded rectangle with a
// fill and a hairline drawn inside its edge. A new look takes its colours
// over the motion it is given; texts and symbols change at once.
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

        bool operator==(const Look &) const = default;
    };

    explicit SheetButton(const Look &look, QWidget *parent = nullptr);

    // The look last set; while its colours are on their way, `shownInk()`
    // and `shownFill()` are what is drawn.
    const Look &look() const { return look_; }
    void setLook(const Look &look, const Motion &motion = Motion::immediate());
    QColor shownInk() const;
    QColor shownFill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor shown(const QColor &from, const QColor &to) const;

    Look look_;
    Look from_;
    // How far the colours have gone from `from_` to `look_`: 0 to 1.
    qreal progress_ = 1;
    QVariantAnimation *fade_;
};

} // namespace korvane
