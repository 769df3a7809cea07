#include "Views/IBeamTerminalView.h"

#include "Models/TerminalBridge.h"
#include "Views/TerminalPalette.h"
#include "Views/TerminalViewCoordinator.h"

#include <QTimer>

namespace korvane {

IBeamTerminalView::IBeamTerminalView(QWidget *parent) : TerminalView(parent) {
    setMinimumSize(kMinimumSize);
    setCursor(Qt::IBeamCursor);
    terminal().setReadTap([this](QByteArrayView bytes) {
        if (outputBridge) {
            outputBridge->captureOutput(bytes);
        }
    });
    terminal().setWriteTap([this](QByteArrayView bytes) {
        if (outputBridge) {
            outputBridge->captureKeystrokes(bytes);
        }
    });
    connect(this, &TerminalView::userInput, this, [this] {
        if (outputBridge) {
            outputBridge->noteUserInput();
        }
    });
    connect(&terminal(), &ProcessTerminal::currentDirectoryReported, this, [this](const QString &directory) {
        if (processDelegate_) {
            processDelegate_->hostCurrentDirectoryUpdate(directory);
        }
    });
    connect(&terminal(), &ProcessTerminal::processExited, this, [this](int exitCode) {
        if (processDelegate_) {
            processDelegate_->processTerminated(exitCode);
        } else {
            undeliveredExit_ = exitCode;
        }
    });
}

void IBeamTerminalView::setProcessDelegate(TerminalViewCoordinator *delegate) {
    processDelegate_ = delegate;
    if (delegate && undeliveredExit_) {
        delegate->processTerminated(*std::exchange(undeliveredExit_, std::nullopt));
    }
}

TerminalViewCoordinator *IBeamTerminalView::processDelegate() const {
    return processDelegate_;
}

bool IBeamTerminalView::applyPalette(ColorScheme scheme) {
    if (installedScheme == scheme) {
        return false;
    }
    installedScheme = scheme;
    setAnsiPalette(scheme == ColorScheme::dark ? TerminalPalette::dark() : TerminalPalette::light());
    return true;
}

void IBeamTerminalView::showEvent(QShowEvent *event) {
    TerminalView::showEvent(event);
    // A reused view moving into a new card is repainted whole once it is there.
    QTimer::singleShot(0, this, [this] { redrawAll(); });
}

} // namespace korvane
