/*
 * Widens a layout's left and right margins to the larger of padding and inset; top and bottom
 * margins stay as they are.
 */
#include "Views/RowEndsInset.h"

#include <QLayout>

#include <algorithm>

namespace korvane {

void insetRowEnds(QLayout &row, int sidePadding, int inset) {
    const int side = std::max(sidePadding, inset);
    QMargins margins = row.contentsMargins();
    if (margins.left() == side && margins.right() == side) {
        return;
    }
    margins.setLeft(side);
    margins.setRight(side);
    row.setContentsMargins(margins);
}

} // namespace korvane
