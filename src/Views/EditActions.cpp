/*
 * Carries out an edit command by finding a method of the matching signature on the focused widget
 * or an ancestor, through Qt's meta-object system, so no widget class has to be known here.
 * slotFor() gives the signature, or null for other commands, and sendEditAction() looks it up and
 * calls it.
 */
#include "Views/EditActions.h"

#include <QApplication>
#include <QMetaMethod>
#include <QWidget>

namespace korvane {

namespace {

const char *slotFor(AppCommand command) {
    switch (command) {
    case AppCommand::cut:
        return "cut()";
    case AppCommand::copy:
        return "copy()";
    case AppCommand::paste:
        return "paste()";
    case AppCommand::selectAll:
        return "selectAll()";
    default:
        return nullptr;
    }
}

} // namespace

bool sendEditAction(AppCommand command) {
    const char *signature = slotFor(command);
    if (signature == nullptr) {
        return false;
    }
    const QByteArray normalised = QMetaObject::normalizedSignature(signature);
    // Up the parent chain, as far as the window, like a responder chain.
    for (QWidget *widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
        const int index = widget->metaObject()->indexOfMethod(normalised.constData());
        if (index >= 0) {
            const QMetaMethod method = widget->metaObject()->method(index);
            // indexOfMethod() finds signals as well, and invoking one would emit it, so the kind
            // is checked.
            if (method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method) {
                return method.invoke(widget, Qt::DirectConnection);
            }
        }
        // Checked after the lookup, so the window itself still gets its turn, but a dialog's
        // command never reaches the window behind it.
        if (widget->isWindow()) {
            break;
        }
    }
    return false;
}

} // namespace korvane
