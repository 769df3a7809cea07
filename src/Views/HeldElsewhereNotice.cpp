/*
 * Builds a warning box with a single Quit button, taking its title and body from two static
 * functions that can also be called without making the window.
 */
#include "Views/HeldElsewhereNotice.h"

#include <QPushButton>

namespace korvane {

HeldElsewhereNotice::HeldElsewhereNotice(const QString &filePath, const QString &reason, QWidget *parent)
    : QMessageBox(parent) {
    setObjectName(QStringLiteral("heldElsewhereNotice"));
    setIcon(QMessageBox::Warning);
    setWindowTitle(title());
    setText(title());
    setInformativeText(message(filePath, reason));
    QPushButton *quit = addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
    setDefaultButton(quit);
    // Escape and the window's close control count as Quit too.
    setEscapeButton(quit);
    quit_ = quit;
}

QString HeldElsewhereNotice::title() {
    return QStringLiteral("Another copy of Korvane holds these settings");
}

QString HeldElsewhereNotice::message(const QString &filePath, const QString &reason) {
    // Both values go in through one arg call, so a path that itself contains %2 is not filled in
    // again.
    return QStringLiteral("Another copy of Korvane is running on your settings file %1, and this launch could not "
                          "reach it to bring its window forward (%2). This copy ends without changing the settings.")
        .arg(filePath, reason);
}

} // namespace korvane
