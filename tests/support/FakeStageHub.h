#pragma once

#include "Services/Preferences.h"
#include "Views/StageHub.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace korvane::test {

// A session hub for the stage's widgets: real sessions, the split
// operations done the way the hub does them (without animation), and every
// operation called recorded by name, e.g. "assignSessionToPane <id> 2".
class FakeStageHub : public StageHub {
    Q_OBJECT
public:
    explicit FakeStageHub(QObject *parent = nullptr);
    ~FakeStageHub() override;

    // Opens a session (its shell is not started) at the end of the list.
    TerminalViewModel *openSession();
    TerminalViewModel *session(int index) const { return sessions_.at(index); }
    // A session's id as the call log writes it.
    static QString name(const QUuid &id);

    void setSplit(const SplitState &split);
    void setActiveID(const QUuid &id);
    // Shells of sessions opened from now on.
    QString shellPath;

    QStringList calls;
    int frameWrites = 0;

    QList<TerminalViewModel *> sessions() const override { return sessions_; }
    QUuid activeID() const override { return activeID_; }
    SplitState split() const override { return split_; }
    PaneFrames paneGlobalFrames() const override { return frames_; }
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
    void seedPanes(SplitLayout layout);
    bool hasSession(const QUuid &id) const;

    QTemporaryDir home_;
    std::unique_ptr<Preferences> preferences_ = Preferences::createInMemory();
    std::vector<std::unique_ptr<TerminalViewModel>> owned_;
    QList<TerminalViewModel *> sessions_;
    QUuid activeID_;
    SplitState split_;
    PaneFrames frames_;
};

} // namespace korvane::test
