#pragma once

#include <QLayout>
#include <QWidget>

namespace korvane {

// Takes a widget out of its layout and its parent at once, so nothing finds
// or lays it out any more, and deletes it once the event being handled (which
// may have come from inside it) is over.
inline void retireWidget(QWidget *widget) {
    if (QWidget *parent = widget->parentWidget(); parent != nullptr && parent->layout() != nullptr) {
        parent->layout()->removeWidget(widget);
    }
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// Retires every widget a layout holds, inner layouts' included, and empties
// it.
inline void retireLayoutContents(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            retireWidget(widget);
        } else if (QLayout *inner = item->layout()) {
            retireLayoutContents(inner);
        }
        delete item;
    }
}

} // namespace korvane
