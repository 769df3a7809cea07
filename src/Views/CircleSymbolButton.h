#pragma once

#include "Views/Theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace korvane {

// A symbol centred on a filled circle: the small round controls over a
// card and on the stage. The circle is the whole hit area.
class CircleSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        int diameter = 26;
        double symbolPointSize = 12;
        ThemeColor fill = ThemeColor::ultraThinMaterial;
        // The fill drawn at this share of its own opacity (a faint wash of
        // the primary colour, say).
        double fillOpacity = 1;
        ThemeColor ink = ThemeColor::secondaryLabel;
        std::optional<QColor> inkOverride; // e.g. white on the accent colour
        // A black shadow below the circle, opacity 0 for none.
        double shadowOpacity = 0;
        double shadowRadius = 0;
        double shadowOffsetY = 0;

        // A card control: the symbol in the secondary ink on a 26-point
        // circle of translucent material.
        static Look cardControl(const char *symbol, double symbolPointSize) {
            Look look;
            look.symbol = QString::fromLatin1(symbol);
            look.symbolPointSize = symbolPointSize;
            return look;
        }
    };

    explicit CircleSymbolButton(Look look, QWidget *parent = nullptr);

    const Look &look() const { return look_; }
    // The room the button takes beyond its circle for the shadow.
    int shadowMargin() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    QRectF circleRect() const;

private:
    Look look_;
};

} // namespace korvane
