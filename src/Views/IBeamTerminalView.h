#pragma once

#include "Services/ColorScheme.h"
#include "terminal/TerminalView.h"

#include <QPointer>

#include <optional>

namespace korvane {

class TerminalBridge;

// A session's terminal view: draws the terminal its session's bridge owns and
// sends it the user's keys (telling the bridge a user typed), never lays out
// smaller than 240 x 96, shows the I-beam pointer over the whole terminal,
// and repaints fully when it is shown again in a new place. Destroying it
// leaves the shell as it is.
class IBeamTerminalView : public TerminalView {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{240, 96};

    explicit IBeamTerminalView(TerminalBridge &bridge, QWidget *parent = nullptr);

    // The session's bridge; null once the session is gone.
    TerminalBridge *bridge() const { return bridge_; }
    // The view of `bridge`'s terminal shown in `window`; null when none is.
    static IBeamTerminalView *shownIn(const QWidget &window, const TerminalBridge &bridge);

    std::optional<ColorScheme> installedScheme;

    // Installs the scheme's palette unless it is the one installed; true
    // when it installed.
    bool applyPalette(ColorScheme scheme);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<TerminalBridge> bridge_;
};

} // namespace korvane
