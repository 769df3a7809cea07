#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

namespace korvane {

class CircleSymbolButton;
class SessionDragHandle;
class StageHub;
class TerminalViewModel;

// One session's card on the stage: the session's content, plus, while the
// stage is split, a handle to drag the session to another pane and a button
// that takes it out of the split. Right-clicking anywhere on the card opens
// the session's context menu. The content belongs to the session for as long
// as the card lives; re-laying out the stage only moves the card.
class TerminalCardHost : public QWidget {
    Q_OBJECT
public:
    // Makes the content of a card for a session, as a child of `parent`.
    using ContentFactory = std::function<QWidget *(TerminalViewModel &session, QWidget *parent)>;

    static constexpr int kControlInset = 6;
    static constexpr int kCornerRadius = 12;
    static constexpr const char *kRemoveToolTip = "Remove this terminal from the split (keeps it open as a tab)";

    TerminalCardHost(TerminalViewModel &session, StageHub &hub, const ContentFactory &makeContent,
                     QWidget *parent = nullptr);

    // The session's terminal alone: what a card shows until the full card
    // content is plugged in. Starts the session and its shell on first use.
    static ContentFactory terminalContent();

    QUuid sessionID() const { return sessionID_; }
    QWidget *content() const { return content_; }
    bool inSplit() const { return inSplit_; }
    SessionDragHandle *dragHandle() const { return dragHandle_; }
    CircleSymbolButton *removeButton() const { return removeButton_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void followSplit();
    void placeControls();

    QPointer<TerminalViewModel> session_;
    StageHub &hub_;
    QUuid sessionID_;
    QWidget *content_ = nullptr;
    SessionDragHandle *dragHandle_;
    CircleSymbolButton *removeButton_;
    bool inSplit_ = false;
};

} // namespace korvane
