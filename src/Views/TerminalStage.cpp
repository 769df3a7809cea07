#include "Views/TerminalStage.h"

#include "Models/Motion.h"
#include "Models/TerminalViewModel.h"
#include "Views/CardShadow.h"
#include "Views/CircleSymbolButton.h"
#include "Views/EmptyPanePlaceholder.h"
#include "Views/EmptyWorkspacePlaceholder.h"
#include "Views/PaneDrop.h"
#include "Views/PaneFocusTap.h"
#include "Views/PaneFramePublishing.h"
#include "Views/StageHub.h"
#include "Views/TextFields.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace korvane {

struct TerminalStage::Card {
    QUuid id;
    QPointer<TerminalViewModel> session;
    TerminalCardHost *host = nullptr;
    CardShadow *shadow = nullptr;
    PaneFocusTap *tap = nullptr;
    QVariantAnimation *animation = nullptr;
    // Where the card is headed (or rests) and how it is drawn there.
    std::optional<PaneRects::Placement> placed;
    QRect fromRect;
    double fromOpacity = 1;
    double opacity = 1; // as drawn now
};

namespace {

// Pane rectangles fall on fractional points; rounding both edges keeps the
// gaps between neighbours even.
QRect pixelRect(const QRectF &rect) {
    const int left = static_cast<int>(std::lround(rect.left()));
    const int top = static_cast<int>(std::lround(rect.top()));
    const int right = static_cast<int>(std::lround(rect.right()));
    const int bottom = static_cast<int>(std::lround(rect.bottom()));
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

QRect interpolated(const QRect &from, const QRect &to, double t) {
    const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    const int left = mix(from.left(), to.left());
    const int top = mix(from.top(), to.top());
    const int right = mix(from.left() + from.width(), to.left() + to.width());
    const int bottom = mix(from.top() + from.height(), to.top() + to.height());
    return {left, top, std::max(right - left, 1), std::max(bottom - top, 1)};
}

CircleSymbolButton::Look addPaneLook() {
    CircleSymbolButton::Look look;
    look.symbol = QStringLiteral("plus");
    look.diameter = static_cast<int>(TerminalStageLayout::kAddPaneButtonDiameter);
    look.symbolPointSize = 13;
    look.fill = ThemeColor::accent;
    look.inkOverride = QColor(Qt::white);
    look.shadowOpacity = 0.25;
    look.shadowRadius = 6;
    look.shadowOffsetY = 2;
    return look;
}

QStringList dropItems(const QMimeData *data) {
    if (!data || !data->hasText()) {
        return {};
    }
    return {data->text()};
}

} // namespace

TerminalStage::TerminalStage(StageHub &hub, TerminalCardHost::ContentFactory makeContent, QWidget *parent)
    : QWidget(parent), hub_(hub), makeContent_(std::move(makeContent)) {
    setAcceptDrops(true);
    emptyWorkspace_ =
        new EmptyWorkspacePlaceholder([this] { openTerminal(); }, [this] { hub_.showWorkspaces(); }, this);
    emptyWorkspace_->hide();
    addPaneButton_ = new CircleSymbolButton(addPaneLook(), this);
    addPaneButton_->setToolTip(QString::fromLatin1(kAddPaneToolTip));
    addPaneButton_->hide();
    connect(addPaneButton_, &QAbstractButton::clicked, this, [this] { hub_.addPane(); });

    layoutTimer_.setSingleShot(true);
    layoutTimer_.setInterval(0);
    connect(&layoutTimer_, &QTimer::timeout, this, [this] { layoutPass(std::exchange(pendingAnimated_, false)); });
    // A closed session's card goes at once, before the session's teardown
    // finishes; a new session's card comes with the next layout pass, once
    // whoever opened the session has set it up (its start directory, say).
    connect(&hub_, &StageHub::sessionsChanged, this, [this] {
        dropClosedCards();
        scheduleLayout(true);
    });
    connect(&hub_, &StageHub::splitChanged, this, [this] { scheduleLayout(true); });
    connect(&hub_, &StageHub::activeIDChanged, this, [this] {
        activeChanged_ = true;
        scheduleLayout(true);
    });
    layoutPass(false);
}

TerminalStage::~TerminalStage() {
    for (Card *card : std::as_const(cards_)) {
        delete card->animation; // its callbacks reach into the card
        delete card;
    }
}

TerminalStage::Card *TerminalStage::findCard(const QUuid &sessionID) const {
    const auto found =
        std::find_if(cards_.cbegin(), cards_.cend(), [&sessionID](const Card *card) { return card->id == sessionID; });
    return found != cards_.cend() ? *found : nullptr;
}

TerminalCardHost *TerminalStage::card(const QUuid &sessionID) const {
    const Card *found = findCard(sessionID);
    return found ? found->host : nullptr;
}

std::optional<PaneRects::Placement> TerminalStage::placement(const QUuid &sessionID) const {
    const Card *found = findCard(sessionID);
    return found ? found->placed : std::nullopt;
}

bool TerminalStage::isAnimating(const QUuid &sessionID) const {
    const Card *found = findCard(sessionID);
    return found && found->animation && found->animation->state() == QAbstractAnimation::Running;
}

bool TerminalStage::isSettled() const {
    return std::none_of(cards_.cbegin(), cards_.cend(), [this](const Card *card) { return isAnimating(card->id); });
}

QList<EmptyPanePlaceholder *> TerminalStage::visibleEmptyPanes() const {
    QList<EmptyPanePlaceholder *> shown;
    for (EmptyPanePlaceholder *pane : emptyPanes_) {
        if (!pane->isHidden()) {
            shown.append(pane);
        }
    }
    return shown;
}

TerminalStageLayout TerminalStage::currentLayout() const {
    QList<StageSession> sessions;
    for (TerminalViewModel *session : hub_.sessions()) {
        sessions.append({session->id(), session->mode()});
    }
    return TerminalStageLayout(hub_.split(), std::move(sessions));
}

void TerminalStage::scheduleLayout(bool animated) {
    pendingAnimated_ = pendingAnimated_ || animated;
    layoutTimer_.start();
}

void TerminalStage::layoutNow() {
    if (layoutTimer_.isActive()) {
        layoutTimer_.stop();
        layoutPass(std::exchange(pendingAnimated_, false));
    }
}

void TerminalStage::dropClosedCards() {
    const QList<TerminalViewModel *> sessions = hub_.sessions();
    QList<Card *> kept;
    for (Card *card : std::as_const(cards_)) {
        const bool open = std::any_of(sessions.cbegin(), sessions.cend(),
                                      [card](const TerminalViewModel *session) { return session->id() == card->id; });
        if (open) {
            kept.append(card);
            continue;
        }
        delete card->animation;
        delete card->host;
        delete card->shadow;
        delete card;
    }
    cards_ = kept;
}

void TerminalStage::syncCards() {
    dropClosedCards();
    QList<Card *> ordered;
    for (TerminalViewModel *session : hub_.sessions()) {
        if (Card *existing = findCard(session->id())) {
            ordered.append(existing);
            continue;
        }
        auto *card = new Card;
        card->id = session->id();
        card->session = session;
        card->shadow = new CardShadow(this);
        card->host = new TerminalCardHost(*session, hub_, makeContent_, this);
        card->host->hide();
        const QUuid id = card->id;
        card->tap = new PaneFocusTap(card->host, [this, id] { hub_.select(id); });
        // A session turning into or out of a device mirror reshapes a row.
        connect(session, &TerminalViewModel::modeChanged, card->host, [this] { scheduleLayout(true); });
        ordered.append(card);
    }
    cards_ = ordered;
}

void TerminalStage::layoutPass(bool animated) {
    syncCards();
    if (cards_.isEmpty()) {
        for (EmptyPanePlaceholder *pane : std::as_const(emptyPanes_)) {
            pane->hide();
        }
        addPaneButton_->hide();
        emptyWorkspace_->setGeometry(rect());
        emptyWorkspace_->show();
        emptyWorkspace_->raise();
        stacking_.clear();
        activeChanged_ = false;
        return;
    }
    emptyWorkspace_->hide();

    const TerminalStageLayout layout = currentLayout();
    const PaneRects rects = layout.paneRects(size());
    const SplitState &split = layout.split();
    const QUuid activeID = hub_.activeID();
    const bool inSplit = split.layout != SplitLayout::single;

    // The card leaving the view must not hand the keyboard on to whatever
    // widget of the window comes next: the stage holds it until the active
    // card shows and takes it.
    if (activeChanged_ && isAncestorOf(QApplication::focusWidget())) {
        setFocus(Qt::OtherFocusReason);
    }
    placeEmptyPanes(layout, rects);
    for (Card *card : std::as_const(cards_)) {
        card->tap->setEnabled(inSplit);
        place(*card, rects.placement(card->id, activeID, split.layout, split.paneSessionIDs), animated);
    }

    if (layout.showsAddPaneButton()) {
        const QRectF circle = TerminalStageLayout::addPaneButtonRect(size());
        const int margin = addPaneButton_->shadowMargin();
        addPaneButton_->move(pixelRect(circle).topLeft() - QPoint(margin, margin));
        addPaneButton_->show();
    } else {
        addPaneButton_->hide();
    }

    // Back to front: empty panes, then the cards by stacking order (each
    // with its shadow just below it, ties in session order), then the
    // add-pane button, which stays clickable over the last pane.
    QList<QWidget *> order;
    for (EmptyPanePlaceholder *pane : visibleEmptyPanes()) {
        order.append(pane);
    }
    QList<Card *> byZ = cards_;
    std::stable_sort(byZ.begin(), byZ.end(),
                     [](const Card *a, const Card *b) { return a->placed->zOrder < b->placed->zOrder; });
    for (Card *card : std::as_const(byZ)) {
        order.append(card->shadow);
        order.append(card->host);
    }
    order.append(addPaneButton_);
    restack(order);

    publishPaneFrames(layout, rects);
    if (std::exchange(activeChanged_, false)) {
        focusActiveCard();
    }
}

void TerminalStage::placeEmptyPanes(const TerminalStageLayout &layout, const PaneRects &rects) {
    QList<int> empty;
    if (layout.split().layout != SplitLayout::single) {
        for (int index : layout.emptyPaneIndices()) {
            if (index < rects.paneRects.size()) {
                empty.append(index);
            }
        }
    }
    while (emptyPanes_.size() < empty.size()) {
        emptyPanes_.append(new EmptyPanePlaceholder(
            0, [this](int index) { openTerminalInPane(index); }, this));
    }
    for (qsizetype i = 0; i < emptyPanes_.size(); ++i) {
        EmptyPanePlaceholder *pane = emptyPanes_[i];
        if (i < empty.size()) {
            pane->setPaneIndex(empty[i]);
            pane->setGeometry(pixelRect(rects.paneRects[empty[i]]));
            pane->show();
        } else {
            pane->hide();
        }
    }
}

void TerminalStage::place(Card &card, const PaneRects::Placement &placement, bool animated) {
    const bool first = !card.placed;
    const bool rectChanged = !first && card.placed->rect != placement.rect;
    const bool running = card.animation && card.animation->state() == QAbstractAnimation::Running;
    card.placed = placement;
    // Only a shown card takes the mouse, also while it fades out.
    card.host->setAttribute(Qt::WA_TransparentForMouseEvents, !placement.isShown);

    if (rectChanged && animated && isVisible()) {
        if (!card.animation) {
            card.animation = new QVariantAnimation(card.host);
            card.animation->setStartValue(0.0);
            card.animation->setEndValue(1.0);
            const Motion spring = Motion::spring(kCardSpringResponse, kCardSpringDamping);
            card.animation->setEasingCurve(spring.curve);
            card.animation->setDuration(spring.durationMs);
            Card *target = &card;
            connect(card.animation, &QVariantAnimation::valueChanged, card.host, [this, target](const QVariant &value) {
                const double t = value.toDouble();
                const double to = target->placed->isShown ? 1.0 : 0.0;
                applyFrame(*target, interpolated(target->fromRect, pixelRect(target->placed->rect), t),
                           std::clamp(target->fromOpacity + (to - target->fromOpacity) * t, 0.0, 1.0));
            });
            connect(card.animation, &QVariantAnimation::finished, card.host, [this, target] { settle(*target); });
        }
        card.animation->stop();
        // From where the card is drawn now: a hidden card starts from the
        // full stage, invisible, and fades in as it shrinks into its pane.
        card.fromRect = card.host->geometry();
        card.fromOpacity = card.host->isVisible() ? card.opacity : 0.0;
        card.animation->start();
        return;
    }
    if (running && !rectChanged) {
        return; // already on its way there; it lands with the new look
    }
    if (card.animation) {
        card.animation->stop();
    }
    settle(card);
}

void TerminalStage::settle(Card &card) {
    const PaneRects::Placement &placement = *card.placed;
    const QRect rect = pixelRect(placement.rect);
    if (card.host->geometry() != rect) {
        card.host->setGeometry(rect);
    }
    card.opacity = placement.isShown ? 1 : 0;
    card.host->setGraphicsEffect(nullptr);
    card.host->setVisible(placement.isShown);
    // A card that comes into a pane is shown when its move ends; if it is
    // the active one, the keyboard goes to it then.
    if (placement.isShown && card.id == hub_.activeID()) {
        focusActiveCard();
    }
    card.shadow->setCard(rect, placement.isShown ? placement.shadowOpacity : 0, placement.shadowRadius);
}

void TerminalStage::applyFrame(Card &card, const QRect &rect, double opacity) {
    if (card.host->geometry() != rect) {
        card.host->setGeometry(rect);
    }
    card.opacity = opacity;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(card.host->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect;
        card.host->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
    card.host->show();
    card.shadow->setCard(rect, card.placed->shadowOpacity * opacity, card.placed->shadowRadius);
}

void TerminalStage::restack(const QList<QWidget *> &order) {
    bool same = order.size() == stacking_.size();
    for (qsizetype i = 0; same && i < order.size(); ++i) {
        same = stacking_[i] == order[i];
    }
    if (same) {
        return;
    }
    stacking_.clear();
    for (QWidget *widget : order) {
        widget->raise();
        stacking_.append(widget);
    }
}

void TerminalStage::publishPaneFrames(const TerminalStageLayout &layout, const PaneRects &rects) {
    if (!isVisible() || !window()) {
        return;
    }
    const QPointF origin = mapTo(window(), QPoint(0, 0));
    if (const std::optional<PaneFrames> frames =
            PaneFramePublishing::framesToPublish(hub_.paneGlobalFrames(), layout.split().layout, origin, rects)) {
        hub_.setPaneGlobalFrames(*frames);
    }
}

void TerminalStage::focusActiveCard() {
    const QWidget *focused = QApplication::focusWidget();
    // Buttons and other chrome that caught the keyboard as a card went
    // away give it up; a text field elsewhere in the window keeps it.
    if (focused && !isAncestorOf(focused) && focused->window() == window() && isTextField(focused) &&
        focused->isVisible()) {
        return;
    }
    giveKeyboardToActiveCard();
}

TerminalCardHost *TerminalStage::keyboardCard() const {
    const Card *active = findCard(hub_.activeID());
    if (!active || (active->placed && active->placed->isShown)) {
        return active ? active->host : nullptr;
    }
    // The active session is in no pane of the split (the chat bot or a plan
    // made it active): the keys go on to a terminal that shows, the one
    // that had them last if it still does, rather than into nothing.
    const Card *last = findCard(lastKeyboardCard_);
    if (last && last->placed && last->placed->isShown) {
        return last->host;
    }
    for (const QUuid &id : hub_.split().paneSessionIDs) {
        if (const Card *shown = findCard(id); shown && shown->placed && shown->placed->isShown) {
            return shown->host;
        }
    }
    return nullptr;
}

void TerminalStage::giveKeyboardToActiveCard() {
    TerminalCardHost *active = keyboardCard();
    if (!active || !active->isVisible()) {
        return;
    }
    lastKeyboardCard_ = active->sessionID();
    // Already there: on what the card hands the keyboard to (its terminal,
    // its page), or in a field of the card's own. A button of the card that
    // caught it as a screen above went away types nothing, so it gives way.
    QWidget *home = active;
    while (home->focusProxy() != nullptr) {
        home = home->focusProxy();
    }
    const QWidget *focused = QApplication::focusWidget();
    if (focused && active->isAncestorOf(focused) && focused->isVisible() &&
        (focused == home || home->isAncestorOf(focused) || isTextField(focused))) {
        return;
    }
    active->setFocus(Qt::OtherFocusReason);
}

void TerminalStage::watchAncestors() {
    for (const QPointer<QWidget> &ancestor : std::as_const(watchedAncestors_)) {
        if (ancestor) {
            ancestor->removeEventFilter(this);
        }
    }
    watchedAncestors_.clear();
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        watchedAncestors_.append(ancestor);
        if (ancestor->isWindow()) {
            break;
        }
    }
}

bool TerminalStage::eventFilter(QObject *watched, QEvent *event) {
    // An ancestor moving within the window moves the panes in window
    // coordinates without moving the stage within its parent.
    if (event->type() == QEvent::Move && !static_cast<QWidget *>(watched)->isWindow()) {
        scheduleLayout(false);
    } else if (event->type() == QEvent::ParentChange) {
        watchAncestors();
    }
    return QWidget::eventFilter(watched, event);
}

void TerminalStage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutTimer_.stop();
    layoutPass(std::exchange(pendingAnimated_, false));
}

void TerminalStage::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    scheduleLayout(false);
}

void TerminalStage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    watchAncestors();
    layoutTimer_.stop();
    layoutPass(std::exchange(pendingAnimated_, false));
}

void TerminalStage::dragEnterEvent(QDragEnterEvent *event) {
    if (hub_.split().layout != SplitLayout::single && !dropItems(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TerminalStage::dragMoveEvent(QDragMoveEvent *event) {
    const StageDrop::Resolution resolution =
        StageDrop::resolve(dropItems(event->mimeData()), event->position(), size(), currentLayout());
    if (resolution.accepted) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TerminalStage::dropEvent(QDropEvent *event) {
    const bool accepted = StageDrop::perform(
        dropItems(event->mimeData()), event->position(), size(), currentLayout(),
        [this](const QUuid &sessionID, int paneIndex) { hub_.assignSessionToPane(sessionID, paneIndex); });
    if (accepted) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TerminalStage::openTerminalInPane(int paneIndex) {
    TerminalViewModel *session = hub_.newSession();
    if (!session) {
        return;
    }
    hub_.ensureTerminalPanes({session});
    hub_.assignSessionToPane(session->id(), paneIndex);
}

void TerminalStage::openTerminal() {
    if (TerminalViewModel *session = hub_.newSession()) {
        hub_.select(session->id());
    }
}

} // namespace korvane
