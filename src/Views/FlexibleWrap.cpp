/*
 * Lays items out left to right and breaks them into lines, with one calculation behind both the
 * height it asks for and the rectangles it hands out. heightForWidth() and setGeometry() feed the
 * same size hints and gap into WrapPlacement::place(), so the height reserved for a width matches
 * the lines set at that width. The layout owns its items until takeAt() gives one up.
 */
#include "Views/FlexibleWrap.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace korvane {

WrapPlacement WrapPlacement::place(const QList<QSizeF> &sizes, qreal width, qreal spacing) {
    WrapPlacement placement;
    qreal x = 0;
    qreal y = 0;
    // With width 100 and spacing 10, items 40, 40 and 30 wide and 20 high take 50, 50 and 40: the
    // second ends exactly at 100 and stays, the third would reach 140 and goes to (0, 30), for a
    // height of 60.
    for (const QSizeF &size : sizes) {
        const qreal w = size.width() + spacing;
        const qreal h = size.height() + spacing;
        // An item wider than the whole width keeps the line it starts
        // rather than leaving an empty line above it.
        if (x > 0 && width < x + w) {
            x = 0;
            y += h;
        }
        placement.origins.append(QPointF(x, y));
        placement.height = std::max(placement.height, y + h);
        x += w;
    }
    return placement;
}

FlexibleWrap::FlexibleWrap(qreal spacing, QWidget *parent) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlexibleWrap::~FlexibleWrap() {
    qDeleteAll(items_);
}

void FlexibleWrap::addItem(QLayoutItem *item) {
    items_.append(item);
}

// An index out of range yields null, which is how Qt's layout walkers know that they are past the
// last item.
QLayoutItem *FlexibleWrap::itemAt(int index) const {
    return items_.value(index);
}

QLayoutItem *FlexibleWrap::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlexibleWrap::count() const {
    return int(items_.size());
}

Qt::Orientations FlexibleWrap::expandingDirections() const {
    return Qt::Horizontal;
}

bool FlexibleWrap::hasHeightForWidth() const {
    return true;
}

QList<QSizeF> FlexibleWrap::itemSizes() const {
    QList<QSizeF> sizes;
    for (const QLayoutItem *item : items_) {
        sizes.append(QSizeF(item->sizeHint()));
    }
    return sizes;
}

int FlexibleWrap::heightForWidth(int width) const {
    return int(std::ceil(WrapPlacement::place(itemSizes(), width, gap_).height));
}

QSize FlexibleWrap::sizeHint() const {
    return minimumSize();
}

QSize FlexibleWrap::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    return size;
}

void FlexibleWrap::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    const WrapPlacement placement = WrapPlacement::place(itemSizes(), rect.width(), gap_);
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const QPointF origin = placement.origins.at(i);
        items_.at(i)->setGeometry(
            QRect(rect.topLeft() + QPoint(int(std::round(origin.x())), int(std::round(origin.y()))),
                  items_.at(i)->sizeHint()));
    }
}

} // namespace korvane
