/*
 * Sorts widgets by qobject_cast, so subclasses match too and a null widget gives false.
 */
#include "Views/TextFields.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace korvane {

bool isTextField(const QWidget *widget) {
    if (qobject_cast<const QLineEdit *>(widget) != nullptr ||
        qobject_cast<const QAbstractSpinBox *>(widget) != nullptr) {
        return true;
    }
    // A combo box is settled here: one that is not editable gives false without reaching the tests
    // below.
    if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
        return combo->isEditable();
    }
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget)) {
        return !edit->isReadOnly();
    }
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget)) {
        return !edit->isReadOnly();
    }
    return false;
}

} // namespace korvane
