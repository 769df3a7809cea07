#pragma once

#include "Services/ColorScheme.h"

#include <QColor>
#include <QWidget>

namespace korvane {

class IBeamTerminalView;
class TerminalBridge;

// Puts a session's terminal on screen: a view of its own over the terminal
// the session's bridge owns, and the shell started if it has not yet. Every
// host (a card shown again, or moved) shows the same shell, screen and
// scrollback; destroying a host destroys only its view.
class TerminalEmulatorView : public QWidget {
    Q_OBJECT
public:
    struct Appearance {
        qreal fontSize = 13;
        QColor foreground;
        QColor background;
        ColorScheme scheme = ColorScheme::dark;
        bool operator==(const Appearance &) const = default;
    };

    TerminalEmulatorView(TerminalBridge &bridge, const Appearance &appearance, QWidget *parent = nullptr);

    // Re-applies colours, font and palette, each only when it differs.
    void setAppearance(const Appearance &appearance);
    const Appearance &appearance() const { return appearance_; }

    IBeamTerminalView *view() const { return view_; }

    // The colours, font and palette of `appearance` on `view`, each set only
    // when it differs from what the view has.
    static void apply(IBeamTerminalView &view, const Appearance &appearance);

private:
    Appearance appearance_;
    IBeamTerminalView *view_;
};

} // namespace korvane
