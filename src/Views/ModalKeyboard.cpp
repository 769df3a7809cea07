/*
 * Watches the whole application's events and focus changes to keep typing on the held screen with
 * the highest rank. hold and release edit held_; eventFilter stops keys bound for widgets of the
 * window outside the held screens, and focusChanged brings back a focus that has strayed there.
 * The screens are guarded pointers, so one destroyed without a release turns null and no longer
 * counts as held.
 */
#include "Views/ModalKeyboard.h"

#include "Views/TextFields.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace korvane {

namespace {

// The first text field of the screen in the order Tab walks it.
QWidget *firstField(QWidget *screen) {
    // The focus chain is a ring through the whole window: the walk ends when it comes back to the
    // screen, and widgets outside the screen have to be skipped on the way.
    for (QWidget *widget = screen->nextInFocusChain(); widget != nullptr && widget != screen;
         widget = widget->nextInFocusChain()) {
        if (screen->isAncestorOf(widget) && isTextField(widget) && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::ClickFocus) != 0) {
            return widget;
        }
    }
    return nullptr;
}

bool isKeyEvent(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::InputMethod;
}

} // namespace

ModalKeyboard::ModalKeyboard(QWidget *scope, std::function<void()> returnKeyboard)
    : QObject(scope), scope_(scope), returnKeyboard_(std::move(returnKeyboard)) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
}

ModalKeyboard::~ModalKeyboard() {
    qApp->removeEventFilter(this);
}

void ModalKeyboard::hold(QWidget *screen, double rank) {
    if (screen == nullptr) {
        return;
    }
    // An older entry for the same screen goes first, so holding it twice leaves one entry, with
    // the new rank and in the latest place.
    std::erase_if(held_, [screen](const Held &held) { return held.screen.isNull() || held.screen == screen; });
    held_.push_back({screen, rank});
    if (screen == frontScreen()) {
        giveKeyboardTo(screen);
    }
}

void ModalKeyboard::release(QWidget *screen) {
    // Asked before the entry is erased: if nothing was held, the keyboard is left where it is and
    // returnKeyboard_ is not called.
    const bool wasHolding = isHolding();
    std::erase_if(held_, [screen](const Held &held) { return held.screen.isNull() || held.screen == screen; });
    if (!wasHolding) {
        return;
    }
    restore();
}

void ModalKeyboard::restore() {
    prune();
    if (QWidget *front = frontScreen()) {
        giveKeyboardTo(front);
    } else if (returnKeyboard_) {
        returnKeyboard_();
    }
}

bool ModalKeyboard::isHolding() const {
    return std::any_of(held_.cbegin(), held_.cend(), [](const Held &held) { return !held.screen.isNull(); });
}

void ModalKeyboard::prune() {
    std::erase_if(held_, [](const Held &held) { return held.screen.isNull(); });
}

QWidget *ModalKeyboard::frontScreen() const {
    const Held *front = nullptr;
    for (const Held &held : held_) {
        // On equal ranks the later entry wins: with ranks 1, 2 and 2, the third screen is in
        // front.
        if (held.screen && (front == nullptr || held.rank >= front->rank)) {
            front = &held;
        }
    }
    return front != nullptr ? front->screen.data() : nullptr;
}

bool ModalKeyboard::insideHeld(const QWidget *widget) const {
    return std::any_of(held_.cbegin(), held_.cend(), [widget](const Held &held) {
        return held.screen && (held.screen == widget || held.screen->isAncestorOf(widget));
    });
}

bool ModalKeyboard::inScope(const QWidget *widget) const {
    // Once the scope widget is gone nothing is in scope, so keys and focus changes are left alone.
    return scope_ && widget->window() == scope_->window();
}

void ModalKeyboard::giveKeyboardTo(QWidget *screen) {
    if (screen == nullptr || !screen->isVisible()) {
        return;
    }
    const QWidget *focused = QApplication::focusWidget();
    // Focus already inside the screen stays put, so a user in the second field is not thrown back
    // to the first.
    if (focused != nullptr && (focused == screen || screen->isAncestorOf(focused))) {
        return;
    }
    QWidget *field = firstField(screen);
    (field != nullptr ? field : screen)->setFocus(Qt::OtherFocusReason);
}

bool ModalKeyboard::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // The filter sits on the application and sees the events of every object, so the cheap tests
    // come first. isWidgetType is also what makes the cast below valid.
    if (held_.empty() || (!isKeyEvent(type) && type != QEvent::Show) || !watched->isWidgetType()) {
        return false;
    }
    prune();
    auto *widget = static_cast<QWidget *>(watched);
    QWidget *front = frontScreen();
    if (type == QEvent::Show) {
        // A screen that entered behind a picture of itself is live now.
        if (widget == front) {
            giveKeyboardTo(front);
        }
        return false;
    }
    // Keys for any held screen pass, not just for the front one.
    if (front == nullptr || !inScope(widget) || insideHeld(widget)) {
        return false;
    }
    // The key is swallowed, not sent on to the front screen, even while that screen is hidden and
    // cannot take focus. Later keys follow the focus once it has moved.
    giveKeyboardTo(front);
    return true;
}

void ModalKeyboard::focusChanged(QWidget *now) {
    // A null widget means that no widget of the application has the focus now, for example after a
    // switch to another program, and it is not pulled back.
    if (now == nullptr || !isHolding() || !inScope(now) || insideHeld(now)) {
        return;
    }
    // A click on something behind, or a field of the screen going away,
    // moved the keyboard out: the front screen takes it back once the
    // change that moved it is over.
    QTimer::singleShot(0, this, [this] {
        // The state is read afresh, since screens or focus may have changed before the timer
        // fired. With `this` as its context, the call is dropped if this object is destroyed
        // first.
        prune();
        if (QWidget *front = frontScreen()) {
            const QWidget *focused = QApplication::focusWidget();
            if (focused != nullptr && inScope(focused) && !insideHeld(focused)) {
                giveKeyboardTo(front);
            }
        }
    });
}

} // namespace korvane
