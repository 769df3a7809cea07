#pragma once

#include "Views/Theme.h"

#include <QColor>
#include <QFont>

namespace korvane {

// The few colours and the type scale every section of the sidebar draws
// with, derived from the scheme: ink and muted ink for text, a hairline for
// dividers, and the white washes behind hovered and current rows.
struct SidebarStyle {
    explicit SidebarStyle(const Theme &theme);

    QColor text;
    QColor muted;
    QColor separator;
    QColor hoverFill;
    QColor activeFill;

    // The interface font at `size` design points (one point is one logical
    // pixel), in `weight`.
    static QFont font(qreal size, QFont::Weight weight = QFont::Normal);
};

} // namespace korvane
