/*
 * Keeps one card's digest in step with the hub's autonomous run. Each change of the run calls
 * sync(), which creates the digest, updates it or fades it out, depending on whether the summary
 * is visible and the session is attached. The card owns the digest widget as its parent and calls
 * place() when its own layout changes. A digest that is fading out is no longer tracked and
 * retires by itself.
 */
#include "Views/TerminalDigestOverlay.h"

#include "Models/AFKMode.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Views/AFKTerminalSummary.h"
#include "Views/FadeIn.h"
#include "Views/MotionAnimation.h"
#include "Views/RetireWidget.h"
#include "Views/TerminalCard.h"
#include "Views/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

#include <algorithm>

namespace korvane {

namespace {

Motion digestMotion() {
    return Motion::standard();
}

} // namespace

TerminalDigestOverlay::TerminalDigestOverlay(SessionStore &hub, TerminalCard &card)
    : QObject(&card), hub_(&hub), card_(card) {
    connect(&hub.afk(), &AFKMode::changed, this, &TerminalDigestOverlay::sync);
    // The run may already be showing its summary when the card gets its hub, and no signal would
    // report that.
    sync();
}

TerminalDigestOverlay::~TerminalDigestOverlay() {
    // The digest is a child of the card, not of this object, so it would stay on the card when
    // setHub() replaces the overlay.
    delete digest_.data();
}

void TerminalDigestOverlay::place() {
    if (digest_) {
        digest_->setGeometry(card_.rect());
        digest_->raise();
    }
}

void TerminalDigestOverlay::sync() {
    const TerminalViewModel *session = card_.session();
    if (!hub_ || session == nullptr) {
        return;
    }
    const AFKMode &afk = hub_->afk();
    const QUuid id = session->id();
    const bool wanted = afk.summaryVisible() && afk.attachedSessionIDs().contains(id);
    std::optional<AFKTerminalSummary::State> state;
    const QHash<QUuid, AFKTerminalSummary::State> states = afk.terminalStates();
    if (const auto found = states.constFind(id); found != states.constEnd()) {
        state = *found;
    }
    if (!wanted) {
        fadeOut();
        return;
    }
    // A digest already up is given the new state in place, so it does not fade in again at each
    // change.
    if (digest_) {
        digest_->setState(state);
        return;
    }
    auto *digest = new AFKTerminalSummary(state, Theme(card_.colorScheme()), &card_);
    // The click clears a flag of the run, which overlays of other cards on the same hub read too.
    connect(digest, &AFKTerminalSummary::clicked, this, [this] {
        if (hub_) {
            hub_->afk().setSummaryVisible(false);
        }
    });
    digest_ = digest;
    place();
    digest->show();
    fadeIn(*digest, digestMotion());
}

void TerminalDigestOverlay::fadeOut() {
    if (!digest_) {
        return;
    }
    AFKTerminalSummary *leaving = digest_;
    // Let go before the fade, so a sync() that wants a digest meanwhile makes a new one and does
    // not update the one leaving.
    digest_ = nullptr;
    // It takes no more clicks while it goes.
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    const Motion motion = digestMotion();
    if (!motion.isAnimated()) {
        retireWidget(leaving);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(leaving->graphicsEffect());
    // A digest caught halfway through its fade-in, say at 0.4, goes from 0.4 down to 0 and does
    // not jump to full opacity first.
    const qreal from = effect ? effect->opacity() : 1.0;
    if (!effect) {
        effect = new QGraphicsOpacityEffect(leaving);
        leaving->setGraphicsEffect(effect);
    }
    effect->setOpacity(from);
    // A fade-in still running on it stops here.
    delete leaving->findChild<QVariantAnimation *>(QStringLiteral("fadeIn"), Qt::FindDirectChildrenOnly);
    auto *animation = new QVariantAnimation(leaving);
    // The clamp keeps the opacity within 0 to 1 should the motion's curve overshoot.
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &value) { effect->setOpacity(std::clamp(value.toReal(), 0.0, 1.0)); });
    connect(animation, &QVariantAnimation::finished, leaving, [leaving] { retireWidget(leaving); });
    runMotion(*animation, from, 0.0, motion);
}

} // namespace korvane
