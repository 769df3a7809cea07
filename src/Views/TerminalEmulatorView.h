#pragma once

#include "Services/ColorScheme.h"
#include "Views/TerminalViewCoordinator.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace korvane {

class IBeamTerminalView;
class TerminalBridge;

// Puts a session's terminal on screen. The first host of a session makes its
// view, hands it to the bridge and starts the shell; every later host (a card
// shown again, or moved) reuses that view with its shell, screen and
// scrollback. Destroying a host takes the view out of it without ending or
// releasing it: the bridge keeps it.
class TerminalEmulatorView : public QWidget {
    Q_OBJECT
public:
    using Coordinator = TerminalViewCoordinator;

    struct Appearance {
        qreal fontSize = 13;
        QColor foreground;
        QColor background;
        ColorScheme scheme = ColorScheme::dark;
        bool operator==(const Appearance &) const = default;
    };

    TerminalEmulatorView(TerminalBridge &bridge, const Appearance &appearance, QWidget *parent = nullptr);
    ~TerminalEmulatorView() override;

    // Re-applies colours, font and palette, each only when it differs.
    void setAppearance(const Appearance &appearance);
    const Appearance &appearance() const { return appearance_; }

    IBeamTerminalView *view() const;
    Coordinator *coordinator() const { return coordinator_; }

    // The colours, font and palette of `appearance` on `view`, each set only
    // when it differs from what the view has.
    static void apply(IBeamTerminalView &view, const Appearance &appearance);

private:
    IBeamTerminalView *makeView();

    QPointer<TerminalBridge> bridge_;
    Appearance appearance_;
    Coordinator *coordinator_;
    QPointer<IBeamTerminalView> view_;
};

} // namespace korvane
