#pragma once

#include "Services/ColorScheme.h"
#include "terminal/TerminalView.h"

#include <QPointer>

#include <optional>

namespace korvane {

class TerminalBridge;
class TerminalViewCoordinator;

// A session's terminal view: routes every chunk read from the shell and every
// write to it through the bridge's taps (skipped once the bridge is gone),
// never lays out smaller than 240 x 96, shows the I-beam pointer over the
// whole terminal, and repaints fully when it is shown again in a new place.
class IBeamTerminalView : public TerminalView {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{240, 96};

    explicit IBeamTerminalView(QWidget *parent = nullptr);

    QPointer<TerminalBridge> outputBridge;
    std::optional<ColorScheme> installedScheme;

    // The newest coordinator receives the directory and exit reports. An exit
    // that happened while no coordinator was set (the card was off screen)
    // is handed to the next one.
    void setProcessDelegate(TerminalViewCoordinator *delegate);
    TerminalViewCoordinator *processDelegate() const;

    // Installs the scheme's palette unless it is the one installed; true
    // when it installed.
    bool applyPalette(ColorScheme scheme);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<TerminalViewCoordinator> processDelegate_;
    std::optional<int> undeliveredExit_;
};

} // namespace korvane
