#pragma once

#include "Views/StageHub.h"

#include <functional>

namespace korvane {

class SessionStore;

// The stage's view of the application's session hub: reads and operations
// passed straight through, change notices forwarded.
class SessionStoreStageHub : public StageHub {
    Q_OBJECT
public:
    explicit SessionStoreStageHub(SessionStore &store, QObject *parent = nullptr);

    SessionStore &store() const { return store_; }

    // Opens the workspaces sheet; the hub has no flag for it yet, so the
    // window that owns the sheet supplies this.
    std::function<void()> onShowWorkspaces;

    QList<TerminalViewModel *> sessions() const override;
    QUuid activeID() const override;
    SplitState split() const override;
    PaneFrames paneGlobalFrames() const override;
    void setPaneGlobalFrames(const PaneFrames &frames) override;
    void select(const QUuid &sessionID) override;
    TerminalViewModel *newSession() override;
    void ensureTerminalPanes(const QList<TerminalViewModel *> &sessions) override;
    void assignSessionToPane(const QUuid &sessionID, int paneIndex) override;
    void unassignPaneSession(const QUuid &sessionID) override;
    void addPane() override;
    void chooseSplitLayout(SplitLayout layout) override;
    void chooseCustomGrid(int rows, int cols) override;
    void closePaneFromSplit(const QUuid &sessionID) override;
    void closeSession(const QUuid &sessionID) override;
    void showWorkspaces() override;

private:
    SessionStore &store_;
};

} // namespace korvane
