/*
 * Builds a bare line edit and, separately, an event filter that turns its arrow and Escape presses
 * into calls on a list. Other keys reach the field as usual, so typing goes on while the list is
 * steered.
 */
#include "Views/PlainSearchField.h"

#include "Views/UIFont.h"

#include <QKeyEvent>

namespace korvane {

QLineEdit *makePlainSearchField(const QString &placeholder, qreal pointSize, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setFont(UIFont::system(pointSize));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    return field;
}

// The field owns this object as its parent. Both callbacks are called without a check, so neither
// may be empty.
ListNavigationKeys::ListNavigationKeys(QLineEdit *field, std::function<void(int)> move, std::function<void()> close)
    : QObject(field), move_(std::move(move)), close_(std::move(close)) {
    field->installEventFilter(this);
}

bool ListNavigationKeys::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Down:
        move_(+1);
        // Returning true ends the event here, before the line edit can handle the key.
        return true;
    case Qt::Key_Up:
        move_(-1);
        return true;
    case Qt::Key_Escape:
        close_();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace korvane
