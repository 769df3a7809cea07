/*
 * Maps named notifications to calls on the session store or on its active session. The constructor
 * subscribes to the shared bus, and each posting then runs through one chain of name checks, with
 * its payload already turned into text. A name that matches no branch has no effect.
 */
#include "Models/HarnessReceiver.h"

#include "Models/AFKMode.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/HarnessNotifications.h"
#include "Services/NotificationBus.h"

namespace korvane {

const QString HarnessReceiver::kAFKInstruction = QStringLiteral(
    "Keep making progress on the current task. If it's done, prepare a knowledge-transfer summary: what you did, "
    "what's left, and what's expected of me when I return.");

// The store becomes the QObject parent and so deletes the receiver, at which point Qt also drops
// the connection to the bus.
HarnessReceiver::HarnessReceiver(SessionStore &store) : QObject(&store), store_(store) {
    connect(&NotificationBus::shared(), &NotificationBus::posted, this, &HarnessReceiver::receive);
}

void HarnessReceiver::receive(const QString &name, const QVariant &payload) {
    using namespace harness;
    const QString text = NotificationBus::textOf(payload);
    if (name == korvaneRunCommand) {
        TerminalViewModel *session = store_.active();
        // The start comes before the submit, so that the command has a session to go to.
        session->startSessionIfNeeded();
        session->setCommandInput(text);
        session->submitCommand();
    } else if (name == korvaneType) {
        store_.active()->setCommandInput(text);
    } else if (name == korvaneSendRaw) {
        store_.active()->harnessSendRaw(text);
    } else if (name == korvaneStartRealGoal) {
        store_.active()->harnessStartGoal(text);
    } else if (name == korvaneSwitchToGoal) {
        store_.active()->harnessSwitchToGoalDemo();
    } else if (name == korvaneSeedTimeline) {
        store_.active()->harnessSeedTimeline();
    } else if (name == korvaneStartAFK) {
        // Instruction and duration are set before the start, so that the run begins with them.
        store_.afk().setInstruction(kAFKInstruction);
        store_.afk().setDuration(kAFKDuration);
        store_.startAFK(std::nullopt, false);
    } else if (name == korvaneConnectTelegram) {
        store_.connectTelegram();
    } else if (name == korvaneNewSession) {
        store_.newSession();
    }
}

} // namespace korvane
