/*
 * Works out which layout a split command leads to, and routes Escape to an overlay before the
 * focused widget sees it. The handler filters the whole application's events for as long as it
 * lives; a property set on a widget by the static helper later makes the filter pass that widget's
 * Escape through.
 */
#include "Views/WindowShortcuts.h"

#include <QApplication>
#include <QKeyEvent>

namespace korvane {

namespace {

constexpr char kKeepsEscape[] = "korvaneKeepsEscape";

} // namespace

std::optional<SplitLayout> splitShortcutTarget(AppCommand command, SplitLayout current) {
    switch (command) {
    case AppCommand::splitHalf:
        return current == SplitLayout::halfHorizontal ? SplitLayout::single : SplitLayout::halfHorizontal;
    case AppCommand::splitQuad:
        return current == SplitLayout::quad ? SplitLayout::single : SplitLayout::quad;
    case AppCommand::splitSingle:
        return SplitLayout::single;
    default:
        return std::nullopt;
    }
}

EscapeHandler::EscapeHandler(QWidget *scope, std::function<bool()> isActive, std::function<void()> action)
    : QObject(scope), scope_(scope), isActive_(std::move(isActive)), action_(std::move(action)) {
    qApp->installEventFilter(this);
}

EscapeHandler::~EscapeHandler() {
    qApp->removeEventFilter(this);
}

bool EscapeHandler::eventFilter(QObject *watched, QEvent *event) {
    // scope_ turns null while the scope is being destroyed, before this child handler is deleted;
    // nothing may be asked of it then.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !scope_) {
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    // Escape carrying only the keypad flag still counts as plain Escape.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() != Qt::Key_Escape || modifiers != Qt::NoModifier) {
        return false;
    }
    const auto *target = static_cast<QWidget *>(watched);
    // The mark counts on the receiving widget itself, not on its parents.
    if (target->property(kKeepsEscape).toBool()) {
        return false;
    }
    if (target->window() != scope_->window() || !scope_->isVisible() || !isActive_()) {
        return false;
    }
    action_();
    return true;
}

void EscapeHandler::letKeepEscape(QWidget *field) {
    field->setProperty(kKeepsEscape, true);
}

} // namespace korvane
