/*
 * Hosts one terminal view that fills the widget, and pushes colours, font and palette into it
 * through the same static function at construction and on later changes.
 */
#include "Views/TerminalEmulatorView.h"

#include "Models/TerminalBridge.h"
#include "Views/IBeamTerminalView.h"
#include "Views/TerminalFont.h"

#include <QVBoxLayout>

namespace korvane {

TerminalEmulatorView::TerminalEmulatorView(TerminalBridge &bridge, const Appearance &appearance, QWidget *parent)
    : QWidget(parent), appearance_(appearance), view_(new IBeamTerminalView(bridge, this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    apply(*view_, appearance_);
    layout->addWidget(view_);
    // Focus given to this host lands on the terminal view, so keys reach it.
    setFocusProxy(view_);
    // The shell starts the first time its terminal is shown.
    bridge.startShellIfNeeded();
}

void TerminalEmulatorView::setAppearance(const Appearance &appearance) {
    appearance_ = appearance;
    apply(*view_, appearance_);
}

void TerminalEmulatorView::apply(IBeamTerminalView &view, const Appearance &appearance) {
    // A default-constructed QColor is invalid, so an unset colour leaves the view's own in place.
    if (appearance.foreground.isValid() && view.foregroundColor() != appearance.foreground) {
        view.setForegroundColor(appearance.foreground);
    }
    if (appearance.background.isValid() && view.backgroundColor() != appearance.background) {
        view.setBackgroundColor(appearance.background);
    }
    // Sizes that round alike give equal fonts: 13 and 13.4 both become 13 pixels, so the font is
    // not set again.
    const QFont font = TerminalFont::best(appearance.fontSize);
    if (view.terminalFont() != font) {
        view.setTerminalFont(font);
    }
    view.applyPalette(appearance.scheme);
}

} // namespace korvane
