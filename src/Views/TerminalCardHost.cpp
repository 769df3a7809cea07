/*
 * Wraps a session's content in a stage card and lays two split controls over its top corners. The
 * content comes from a factory and fills the card; the drag handle and remove button are made once
 * and only shown while the hub's split has more than a single layout. Each splitChanged signal
 * updates their visibility and the room the content leaves for them, while resizing places them. A
 * right click gathers options from the widget under the pointer and hands them to the session's
 * context menu.
 */
#include "Views/TerminalCardHost.h"

#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/SystemAppearance.h"
#include "Views/CircleSymbolButton.h"
#include "Views/SessionDragHandle.h"
#include "Views/StageHub.h"
#include "Views/TerminalCard.h"
#include "Views/TerminalContextMenu.h"
#include "Views/TerminalEmulatorView.h"
#include "terminal/TerminalView.h"

#include <QContextMenuEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>

namespace korvane {

TerminalCardHost::TerminalCardHost(TerminalViewModel &session, StageHub &hub, const ContentFactory &makeContent,
                                   QWidget *parent)
    : QWidget(parent), session_(&session), hub_(hub), sessionID_(session.id()) {
    // An empty factory, or one that returns null, leaves the card with its controls alone; later
    // uses of content_ allow for that.
    content_ = makeContent ? makeContent(session, this) : nullptr;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
        setFocusProxy(content_);
    }
    // The handle gets a callback rather than a fixed title, so a renamed session gives its current
    // title. Once the session is gone the callback returns an empty string.
    dragHandle_ = new SessionDragHandle(
        sessionID_, [guard = session_] { return guard ? guard->displayTitle() : QString(); }, this);
    removeButton_ =
        new CircleSymbolButton(CircleSymbolButton::Look::cardControl("rectangle.portrait.and.arrow.right", 11), this);
    removeButton_->setToolTip(QString::fromLatin1(kRemoveToolTip));
    connect(removeButton_, &QAbstractButton::clicked, this, [this] { hub_.unassignPaneSession(sessionID_); });
    connect(&hub_, &StageHub::splitChanged, this, &TerminalCardHost::followSplit);
    followSplit();
}

TerminalCardHost::ContentFactory TerminalCardHost::terminalContent() {
    return [](TerminalViewModel &session, QWidget *parent) -> QWidget * {
        session.startSessionIfNeeded();
        TerminalEmulatorView::Appearance appearance;
        appearance.scheme = SystemAppearance::schemeOfPalette(parent ? parent->palette() : QPalette());
        return new TerminalEmulatorView(session.bridge(), appearance, parent);
    };
}

void TerminalCardHost::followSplit() {
    inSplit_ = hub_.split().layout != SplitLayout::single;
    dragHandle_->setVisible(inSplit_);
    removeButton_->setVisible(inSplit_);
    if (inSplit_) {
        dragHandle_->raise();
        removeButton_->raise();
    }
    // The controls sit over the card header's ends; the header makes room so
    // its own close button and title stay visible and clickable.
    if (auto *card = qobject_cast<TerminalCard *>(content_)) {
        // Margin, button and a second margin: a button 24 wide gives 2 * 6 + 24 = 36. Outside a
        // split the inset returns to 0.
        card->setCornerControlsInset(inSplit_ ? 2 * kControlInset + removeButton_->width() : 0);
    }
}

void TerminalCardHost::placeControls() {
    dragHandle_->move(kControlInset, kControlInset);
    // Measured from the right edge, so it must run again on each resize: at width 400 a button 24
    // wide goes to x = 370.
    removeButton_->move(width() - kControlInset - removeButton_->width(), kControlInset);
}

void TerminalCardHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (content_) {
        content_->setGeometry(rect());
    }
    placeControls();
    // The card is cut to a rounded rectangle, its content included.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void TerminalCardHost::contextMenuEvent(QContextMenuEvent *event) {
    TerminalContextMenu::Options options;
    // Over the terminal the menu also copies its selection and pastes.
    QWidget *under = childAt(event->pos());
    auto *terminal = qobject_cast<TerminalView *>(under);
    // childAt() returns the deepest child, which may lie inside the terminal view, so the search
    // climbs through the parents and stops at this card.
    for (QWidget *w = under; w && !terminal && w != this; w = w->parentWidget()) {
        terminal = qobject_cast<TerminalView *>(w);
    }
    if (terminal) {
        // The menu is shown without waiting for a choice, so these callbacks run after this method
        // has returned and the terminal may be gone by then.
        QPointer<TerminalView> guard(terminal);
        options.canCopy = !terminal->selectedText().isEmpty();
        options.onCopy = [guard] {
            if (guard) {
                guard->copy();
            }
        };
        options.onPaste = [guard] {
            if (guard) {
                guard->paste();
            }
        };
    }
    TerminalContextMenu::popup(hub_, sessionID_, options, event->globalPos(), this);
    event->accept();
}

} // namespace korvane
