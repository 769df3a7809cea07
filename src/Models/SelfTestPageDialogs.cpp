/*
 * Answers a page's dialogs at once without showing anything, and passes one line about each to the
 * callback, which is skipped when empty.
 */
#include "Models/SelfTestPageDialogs.h"

namespace korvane {

void SelfTestPageDialogs::showAlert(QWidget *, const QString &, const QString &message) {
    if (note_) {
        note_(QStringLiteral("The page showed an alert, answered OK: ") + message);
    }
}

bool SelfTestPageDialogs::askToConfirm(QWidget *, const QString &, const QString &message) {
    if (note_) {
        note_(QStringLiteral("The page asked to confirm, answered Cancel: ") + message);
    }
    // Matches the Cancel that the note reports.
    return false;
}

void SelfTestPageDialogs::notePrompt(const QString &message) {
    if (note_) {
        note_(QStringLiteral("The page asked for text, given none: ") + message);
    }
}

} // namespace korvane
