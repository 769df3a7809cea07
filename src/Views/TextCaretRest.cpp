#include "Views/TextCaretRest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace korvane {

TextCaretRest::TextCaretRest(std::chrono::milliseconds blinking, QObject *parent)
    : QObject(parent), blinkMilliseconds_(QGuiApplication::styleHints()->cursorFlashTime()) {
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(blinking);
    connect(&restTimer_, &QTimer::timeout, this, &TextCaretRest::rest);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    restTimer_.start();
}

TextCaretRest::~TextCaretRest() {
    if (resting_) {
        QGuiApplication::styleHints()->setCursorFlashTime(blinkMilliseconds_);
    }
}

bool TextCaretRest::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        wake();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TextCaretRest::wake() {
    if (resting_) {
        resting_ = false;
        // The fields that blink pick the pace up at once, the caret shown.
        QGuiApplication::styleHints()->setCursorFlashTime(blinkMilliseconds_);
    }
    restTimer_.start();
}

void TextCaretRest::rest() {
    if (blinkMilliseconds_ <= 0) {
        return; // the desktop asked for no blinking at all
    }
    resting_ = true;
    // No pace at all: a field stops its blink timer and draws its caret.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

} // namespace korvane
