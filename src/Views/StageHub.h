#pragma once

#include "Models/SplitState.h"
#include "Views/PaneFramePublishing.h"

#include <QList>
#include <QObject>
#include <QUuid>

namespace korvane {

class TerminalViewModel;

// What the terminal stage and its controls (cards, layout picker, context
// menu) read of the session hub and the operations they call on it. The
// widgets keep no state of their own; every effect is one of these calls.
// The application binds it to the session hub; tests use a recording one.
class StageHub : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // --- state read ---
    virtual QList<TerminalViewModel *> sessions() const = 0;
    virtual QUuid activeID() const = 0;
    virtual SplitState split() const = 0;
    virtual PaneFrames paneGlobalFrames() const = 0;

    // --- operations ---
    // Pane frames in window coordinates, written only by the stage.
    virtual void setPaneGlobalFrames(const PaneFrames &frames) = 0;
    virtual void select(const QUuid &sessionID) = 0;
    virtual TerminalViewModel *newSession() = 0;
    // Turns web and device sessions among them back into plain terminals.
    virtual void ensureTerminalPanes(const QList<TerminalViewModel *> &sessions) = 0;
    virtual void assignSessionToPane(const QUuid &sessionID, int paneIndex) = 0;
    virtual void unassignPaneSession(const QUuid &sessionID) = 0;
    virtual void addPane() = 0;
    virtual void chooseSplitLayout(SplitLayout layout) = 0;
    virtual void chooseCustomGrid(int rows, int cols) = 0;
    virtual void closePaneFromSplit(const QUuid &sessionID) = 0;
    virtual void closeSession(const QUuid &sessionID) = 0;
    virtual void showWorkspaces() = 0;

signals:
    void sessionsChanged();
    void activeIDChanged();
    void splitChanged();
};

} // namespace korvane
