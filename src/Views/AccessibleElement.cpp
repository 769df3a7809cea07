/*
 * Marks widgets with a dynamic property and supplies Qt's accessibility system with an interface
 * for them that reports no children. The factory is asked for objects throughout the application,
 * so it answers only for marked widgets and leaves the rest to Qt's own interfaces. Qt caches the
 * interface it has made for an object, so a widget must be marked before anything first asks for
 * it.
 */
#include "Views/AccessibleElement.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace korvane {

namespace {

constexpr const char *kMarker = "korvaneSingleAccessibleElement";

class SingleElement : public QAccessibleWidget {
public:
    explicit SingleElement(QWidget *widget)
        : QAccessibleWidget(widget,
                            qobject_cast<QAbstractButton *>(widget) ? QAccessible::Button : QAccessible::StaticText) {}

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Read afresh at each query; a widget whose owner has never set the property counts as not
        // selected.
        state.selected = widget()->property(kAccessibleSelectedProperty).toBool();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<QAbstractButton *>(widget()) != nullptr) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString &name) override {
        if (auto *button = qobject_cast<QAbstractButton *>(widget()); button != nullptr && name == pressAction()) {
            // click() runs the button's normal path, signals included, and does nothing while the
            // button is disabled.
            button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget != nullptr && widget->property(kMarker).toBool()) {
        return new SingleElement(widget);
    }
    return nullptr;
}

} // namespace

void makeSingleAccessibleElement(QWidget *widget) {
    // The static's initialiser runs on the first call only, so one factory serves every marked
    // widget.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kMarker, true);
}

} // namespace korvane
