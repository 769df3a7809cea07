#pragma once

#include "Views/Theme.h"

#include <QLayout>
#include <QWidget>

namespace korvane {

// Moves a screen built from its theme to another theme: when `theme` differs
// from `current`, the screen's children and layout go, `current` takes the
// new theme and `build` lays the screen out afresh. Whatever state the
// screen keeps in its own fields carries over.
template <typename Build>
void rebuildForTheme(QWidget &screen, Theme &current, const Theme &theme, Build build) {
    if (theme == current) {
        return;
    }
    current = theme;
    qDeleteAll(screen.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    delete screen.layout();
    build();
    screen.update();
}

} // namespace korvane
