#pragma once

#include "Views/Theme.h"

#include <QWidget>

namespace korvane {

// A card of the thin material with rounded corners, edged in a colour of its
// own; what it holds is laid on it by its owner.
class MaterialCard : public QWidget {
    Q_OBJECT
public:
    MaterialCard(const Theme &theme, qreal radius, const QColor &stroke, QWidget *parent = nullptr);

    // Drawn again for another theme, with its edge in `stroke`.
    void setTheme(const Theme &theme, const QColor &stroke);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Theme theme_;
    qreal radius_;
    QColor stroke_;
};

} // namespace korvane
