// The device toolchain card: what is missing, a terminal that installs it,
// and the polling that resumes the interrupted launch once it works.
#include "Models/SessionStore.h"

#include "Models/TerminalBridge.h"
#include "Services/DeviceManager.h"

namespace korvane {

void SessionStore::presentToolingSetup(ToolingSetup::Kind kind, const QString &reason, const QString &installCommand,
                                       std::function<void()> launch) {
    // The token goes into the setup below, so two presentations with the same kind, reason and
    // command still carry different tokens.
    ++toolingSetupToken_;
    QPointer<SessionStore> self(this);
    // Only one resume action is held. A later presentation replaces it, so the earlier launch can
    // no longer run from here.
    toolingSetupResume_ = [self, kind, launch = std::move(launch)] {
        // The toolchain is checked again: it may have gone since the poll.
        if (self && launch && self->toolchainWorks(kind)) {
            launch();
        }
    };
    setToolingSetup(ToolingSetup{kind, reason, installCommand, toolingSetupToken_});
}

bool SessionStore::toolchainWorks(ToolingSetup::Kind kind) {
    switch (kind) {
    case ToolingSetup::Kind::androidEmulator:
        // Both tools have to be found; adb without the emulator still counts as not working.
        return devices_->adbPath() && devices_->emulatorPath();
    case ToolingSetup::Kind::iosSimulator:
        return devices_->iosToolchainWorks();
    }
    return false;
}

void SessionStore::installToolingInTerminal() {
    if (!toolingSetup_ || toolingSetup_->installCommand.isEmpty()) {
        return;
    }
    // Copied before the card is cleared, because clearing empties the optional this data comes
    // from, and the typing and polling below still need it.
    const ToolingSetup setup = *toolingSetup_;
    setToolingSetup(std::nullopt);
    TerminalViewModel *terminal = newSession();
    select(terminal->id());
    setSplitLayout(SplitLayout::single);
    terminal->setTitle(ToolingSetup::installTerminalTitle(setup.kind));
    terminal->startSessionIfNeeded();
    QPointer<TerminalViewModel> weakTerminal(terminal);
    // The constant is in milliseconds and runAfter takes seconds, hence the division. The terminal
    // may be closed during the wait, so it is held weakly.
    scheduler_->runAfter(kNewTerminalTypingDelayMs / 1000.0, [weakTerminal, setup] {
        if (!weakTerminal) {
            return;
        }
        weakTerminal->bridge().display(QString::fromLatin1(kToolingInstallNotice));
        weakTerminal->runLauncherCommand(setup.installCommand, true);
    });
    // Attempt 0 checks at once, before the command is typed; a toolchain that already works
    // resumes the launch right away.
    pollToolingInstall(setup.kind, 0);
}

void SessionStore::pollToolingInstall(ToolingSetup::Kind kind, int attempt) {
    if (toolchainWorks(kind)) {
        // Whichever action is stored now runs: polling belongs to no one
        // presentation.
        const std::function<void()> resume = std::exchange(toolingSetupResume_, nullptr);
        // The slot is already empty here, so a launch that presents a new setup keeps the action
        // it stores. Nothing runs if the setup was skipped or another poll took the action first.
        if (resume) {
            resume();
        }
        return;
    }
    // Attempts run from 0 up to and including the last one. Giving up leaves the resume action
    // stored, so a poll started later can still run it.
    if (attempt >= kToolingLastAttempt) {
        return;
    }
    QPointer<SessionStore> self(this);
    scheduler_->runAfter(kToolingPollSeconds, [self, kind, attempt] {
        if (self) {
            self->pollToolingInstall(kind, attempt + 1);
        }
    });
}

void SessionStore::skipToolingSetup() {
    setToolingSetup(std::nullopt);
    // Polls already scheduled are not cancelled. With the action gone, one that finds the
    // toolchain working simply ends.
    toolingSetupResume_ = nullptr;
    afk().setStatus(QStringLiteral("Done ✓. Build complete (launch skipped)"));
}

} // namespace korvane
