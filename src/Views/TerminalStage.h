#pragma once

#include "Views/TerminalCardHost.h"
#include "Views/TerminalStageLayout.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace korvane {

class CardShadow;
class CircleSymbolButton;
class EmptyPanePlaceholder;
class EmptyWorkspacePlaceholder;
class StageHub;
class TerminalViewModel;

// The working area beside the sidebar: every open session's card, laid out
// in the hub's split grid. Every card stays mounted for as long as its
// session is open, so no layout change restarts a terminal or loses its
// scrollback; the split only decides each card's frame, whether it shows,
// its stacking and its shadow. A card moving to a new rectangle springs
// there. The stage also takes sessions dropped onto its panes, draws empty
// panes, offers a button that adds a pane, and publishes the panes' window
// frames to the hub for the sidebar's drags.
class TerminalStage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kAddPaneToolTip = "Add another pane";
    // A card moving to another rectangle: response and damping fraction.
    static constexpr double kCardSpringResponse = 0.32;
    static constexpr double kCardSpringDamping = 0.82;

    explicit TerminalStage(StageHub &hub,
                           TerminalCardHost::ContentFactory makeContent = TerminalCardHost::terminalContent(),
                           QWidget *parent = nullptr);
    ~TerminalStage() override;

    // The card of an open session; none for any other id.
    TerminalCardHost *card(const QUuid &sessionID) const;
    // Where the card is headed and how it is drawn once there.
    std::optional<PaneRects::Placement> placement(const QUuid &sessionID) const;
    // Whether a card is on its way to a new rectangle.
    bool isAnimating(const QUuid &sessionID) const;
    // Whether every card has landed.
    bool isSettled() const;

    QList<EmptyPanePlaceholder *> visibleEmptyPanes() const;
    EmptyWorkspacePlaceholder *emptyWorkspace() const { return emptyWorkspace_; }
    CircleSymbolButton *addPaneButton() const { return addPaneButton_; }

    // The geometry of the current hub state for this stage.
    TerminalStageLayout currentLayout() const;

    // Gives the keyboard to the active session's card when it shows, unless
    // the user is typing into a text field elsewhere in the window (a
    // button or other chrome that caught it gives it up). Done after each
    // change of the active session; the window calls it once when it first
    // shows.
    void focusActiveCard();
    // Gives the keyboard to the active session's card when it shows,
    // wherever the keyboard is now: once a modal screen closes. While the
    // active session is in no pane of the split, a shown card takes it.
    void giveKeyboardToActiveCard();

    // Runs a pending layout pass now (normally it runs on the next turn of
    // the event loop, so a burst of hub changes lays out once).
    void layoutNow();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct Card;

    Card *findCard(const QUuid &sessionID) const;
    // The card the keyboard belongs to: the active session's, or a shown
    // one while the active session is in no pane.
    TerminalCardHost *keyboardCard() const;
    // Cards in the hub's session order, one per open session.
    void syncCards();
    void dropClosedCards();
    void scheduleLayout(bool animated);
    void layoutPass(bool animated);
    void place(Card &card, const PaneRects::Placement &placement, bool animated);
    void settle(Card &card);
    void applyFrame(Card &card, const QRect &rect, double opacity);
    void restack(const QList<QWidget *> &order);
    void placeEmptyPanes(const TerminalStageLayout &layout, const PaneRects &rects);
    void publishPaneFrames(const TerminalStageLayout &layout, const PaneRects &rects);
    void watchAncestors();
    void openTerminalInPane(int paneIndex);
    void openTerminal();

    StageHub &hub_;
    TerminalCardHost::ContentFactory makeContent_;
    QList<Card *> cards_; // in the hub's session order
    QList<EmptyPanePlaceholder *> emptyPanes_;
    EmptyWorkspacePlaceholder *emptyWorkspace_;
    CircleSymbolButton *addPaneButton_;
    QTimer layoutTimer_;
    bool pendingAnimated_ = false;
    bool activeChanged_ = false;
    QUuid lastKeyboardCard_;
    QList<QPointer<QWidget>> stacking_;
    QList<QPointer<QWidget>> watchedAncestors_;
};

} // namespace korvane
