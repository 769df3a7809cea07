/*
 * Puts plain text on the system clipboard through the application's QClipboard, leaving the
 * separate mouse selection alone.
 */
#include "Views/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace korvane {

void putOnPasteboard(const QString &text) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

} // namespace korvane
