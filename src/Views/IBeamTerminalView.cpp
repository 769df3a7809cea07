/*
 * Binds a terminal view to the terminal its bridge shares: typing is reported back to the bridge,
 * the palette is swapped when the colour scheme differs, and each show schedules a full repaint.
 */
#include "Views/IBeamTerminalView.h"

#include "Models/TerminalBridge.h"
#include "Views/TerminalPalette.h"

#include <QTimer>

namespace korvane {

IBeamTerminalView::IBeamTerminalView(TerminalBridge &bridge, QWidget *parent)
    : TerminalView(bridge.sharedTerminal(), parent), bridge_(&bridge) {
    setMinimumSize(kMinimumSize);
    setCursor(Qt::IBeamCursor);
    connect(this, &TerminalView::userInput, this, [this] {
        // The guarded pointer empties when the bridge is destroyed, so typing in a view that
        // outlives it reports to nobody.
        if (bridge_) {
            bridge_->noteUserInput();
        }
    });
}

IBeamTerminalView *IBeamTerminalView::shownIn(const QWidget &window, const TerminalBridge &bridge) {
    for (IBeamTerminalView *view : window.findChildren<IBeamTerminalView *>()) {
        if (view->bridge() == &bridge && view->isVisible()) {
            return view;
        }
    }
    return nullptr;
}

bool IBeamTerminalView::applyPalette(ColorScheme scheme) {
    // installedScheme starts empty and so equals neither scheme: the first call installs a
    // palette.
    if (installedScheme == scheme) {
        return false;
    }
    installedScheme = scheme;
    setAnsiPalette(scheme == ColorScheme::dark ? TerminalPalette::dark() : TerminalPalette::light());
    return true;
}

void IBeamTerminalView::showEvent(QShowEvent *event) {
    TerminalView::showEvent(event);
    // A view coming into a new card is repainted whole once it is there.
    QTimer::singleShot(0, this, [this] { redrawAll(); });
}

} // namespace korvane
