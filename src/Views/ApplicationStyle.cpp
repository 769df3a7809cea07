#include "Views/ApplicationStyle.h"

#include "Views/ControlFaceStyle.h"
#include "Views/Themed.h"

#include <QApplication>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace korvane {

namespace {

// Every widget of every window, each after its parent: a view told the new
// theme first may build its children afresh, already in that theme.
QList<QPointer<QWidget>> everyWidgetParentsFirst() {
    QList<QPointer<QWidget>> order;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        order.append(window);
    }
    for (qsizetype next = 0; next < order.size(); ++next) {
        const QList<QWidget *> children = order.at(next)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            order.append(child);
        }
    }
    return order;
}

void restyleEveryView(const Theme &theme) {
    const QList<QPointer<QWidget>> widgets = everyWidgetParentsFirst();
    for (const QPointer<QWidget> &widget : widgets) {
        if (widget.isNull()) {
            continue;
        }
        // Under the application's style sheet Qt passes a new application
        // palette to windows only, and a window to none of its children:
        // each widget is told itself, and takes the roles it has not set
        // from the new palette.
        if (!widget->isWindow()) {
            QEvent changed(QEvent::ApplicationPaletteChange);
            QCoreApplication::sendEvent(widget, &changed);
        }
        // A parent told before it may have taken this one away.
        if (auto *themed = dynamic_cast<Themed *>(widget.data())) {
            themed->setTheme(theme);
        } else if (qobject_cast<QMenuBar *>(widget.data()) != nullptr ||
                   qobject_cast<QMenu *>(widget.data()) != nullptr) {
            // The menu bar and its menus keep the palette they were first
            // polished with when the application's palette changes under its
            // style sheet: they are given the new one.
            widget->setPalette(theme.palette());
        }
    }
}

} // namespace

void applyApplicationStyle(const Theme &theme) {
    // Once: installing a style re-polishes every widget there is, and under
    // the style sheet below the style no longer names itself "fusion".
    static bool installed = false;
    if (!installed) {
        installed = true;
        QApplication::setStyle(new ControlFaceStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    }
    QApplication::setPalette(theme.palette());
    // One look for every scroll bar: a thin rounded thumb, no track and no
    // arrow buttons. Set once, before the screens are built: a mid grey
    // reads on both schemes, and setting an application style sheet again
    // later re-polishes every widget, some of them on their way out.
    if (qApp->styleSheet().isEmpty()) {
        qApp->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
                           "QScrollBar:horizontal { background: transparent; height: 8px; margin: 1px 2px; }"
                           "QScrollBar::handle { background: rgba(128, 128, 128, 0.45); border-radius: 3px; }"
                           "QScrollBar::handle:hover { background: rgba(128, 128, 128, 0.7); }"
                           "QScrollBar::handle:vertical { min-height: 24px; }"
                           "QScrollBar::handle:horizontal { min-width: 24px; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                           "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    }
    restyleEveryView(theme);
}

} // namespace korvane
