#pragma once

#include "Views/AFKTerminalSummary.h"

#include <QObject>
#include <QPointer>

namespace korvane {

class SessionStore;
class TerminalCard;

// Lays the run's digest of a terminal over its card while the run's
// summaries show and the terminal is attached to the run, and keeps it in
// step with the terminal's state after every pass. A click on the digest
// hides the summaries of every card at once. The digest fades in and out
// on its own; the live terminal under it is never drawn through an effect.
class TerminalDigestOverlay : public QObject {
    Q_OBJECT
public:
    TerminalDigestOverlay(SessionStore &hub, TerminalCard &card);
    // Takes its digest off the card.
    ~TerminalDigestOverlay() override;

    // The digest on the card, absent while none shows (or one fades out).
    AFKTerminalSummary *digest() const { return digest_; }

    // Covers the card again after it moved or resized, above its other
    // overlays.
    void place();

private:
    void sync();
    void fadeOut();

    QPointer<SessionStore> hub_;
    TerminalCard &card_;
    QPointer<AFKTerminalSummary> digest_;
};

} // namespace korvane
