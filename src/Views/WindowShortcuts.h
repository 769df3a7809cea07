#pragma once

#include "Models/SplitLayout.h"
#include "Services/KeyMap.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane {

// The layout a split shortcut switches the stage to from `current`: the half
// and quad keys toggle their layout with a single pane, the single key always
// gives a single pane. Nothing for a command that is not a split shortcut.
std::optional<SplitLayout> splitShortcutTarget(AppCommand command, SplitLayout current);

// The window's Escape key for its overlays. While `scope` is on screen and
// `isActive` says an overlay is open, an Escape without modifiers pressed
// anywhere in `scope`'s window runs `action` and goes no further; otherwise
// the key is left alone and reaches the focused widget (the terminal). It
// works as an application event filter, so a widget that claims every key
// for itself, as the terminal does, cannot keep Escape from the overlays.
class EscapeHandler : public QObject {
    Q_OBJECT
public:
    EscapeHandler(QWidget *scope, std::function<bool()> isActive, std::function<void()> action);
    ~EscapeHandler() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Marks a field that uses Escape itself (an in-place rename cancels
    // with it): while it has the keyboard, Escape is the field's.
    static void letKeepEscape(QWidget *field);

private:
    QPointer<QWidget> scope_;
    std::function<bool()> isActive_;
    std::function<void()> action_;
};

} // namespace korvane
