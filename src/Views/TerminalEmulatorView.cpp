#include "Views/TerminalEmulatorView.h"

#include "Models/TerminalBridge.h"
#include "Views/IBeamTerminalView.h"
#include "Views/TerminalFont.h"

#include <QVBoxLayout>

namespace korvane {

TerminalEmulatorView::TerminalEmulatorView(TerminalBridge &bridge, const Appearance &appearance, QWidget *parent)
    : QWidget(parent), bridge_(&bridge), appearance_(appearance), coordinator_(new Coordinator(&bridge, this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = makeView();
    layout->addWidget(view_); // takes it out of any other host
    view_->show();
    setFocusProxy(view_);
}

TerminalEmulatorView::~TerminalEmulatorView() {
    // The bridge owns the view; leaving this host must not destroy it.
    if (view_ && view_->parent() == this) {
        view_->hide();
        view_->setParent(nullptr);
    }
}

IBeamTerminalView *TerminalEmulatorView::view() const {
    return view_;
}

IBeamTerminalView *TerminalEmulatorView::makeView() {
    TerminalBridge &bridge = *bridge_;
    if (IBeamTerminalView *existing = bridge.term()) {
        existing->setProcessDelegate(coordinator_);
        existing->outputBridge = &bridge;
        apply(*existing, appearance_);
        return existing;
    }
    auto *view = new IBeamTerminalView();
    view->setProcessDelegate(coordinator_);
    view->outputBridge = &bridge;
    apply(*view, appearance_);
    bridge.setTerm(view);
    view->terminal().setScrollbackLimit(TerminalBridge::kScrollbackLines);
    bridge.startShellIfNeeded();
    return view;
}

void TerminalEmulatorView::setAppearance(const Appearance &appearance) {
    appearance_ = appearance;
    if (view_) {
        apply(*view_, appearance_);
    }
}

void TerminalEmulatorView::apply(IBeamTerminalView &view, const Appearance &appearance) {
    if (appearance.foreground.isValid() && view.foregroundColor() != appearance.foreground) {
        view.setForegroundColor(appearance.foreground);
    }
    if (appearance.background.isValid() && view.backgroundColor() != appearance.background) {
        view.setBackgroundColor(appearance.background);
    }
    const QFont font = TerminalFont::best(appearance.fontSize);
    if (view.terminalFont() != font) {
        view.setTerminalFont(font);
    }
    view.applyPalette(appearance.scheme);
}

} // namespace korvane
