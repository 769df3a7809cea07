#pragma once

#include "Models/TerminalViewModel.h"
#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace korvane {

class CoalescedRefresh;
class SplitGroupHeader;
class SplitMemberRow;

// The sessions shown in the stage's panes, listed together at the top of the
// sidebar's terminal list: a header with their count and a button that
// leaves the split, then one numbered row per pane. The members can be
// selected but not dragged.
class SidebarSplitGroup : public QWidget, public Themed {
    Q_OBJECT
public:
    SidebarSplitGroup(const Theme &theme, QWidget *parent = nullptr);
    ~SidebarSplitGroup() override;

    // The sessions of the panes in pane order, and the active session.
    void setMembers(const QList<TerminalViewModel *> &members, const QUuid &activeID);
    void setTheme(const Theme &theme) override;

    int memberCount() const { return int(rows_.size()); }
    QString headerText() const;
    QUuid memberID(int index) const;
    QString memberTitle(int index) const;
    QWidget *memberRow(int index) const;
    QToolButton *exitButton() const;
    // The group holds the active session.
    bool isActiveInSplit() const;

signals:
    void memberSelected(const QUuid &sessionID);
    void exitSplitRequested();

private:
    void refreshTitles();

    Theme theme_;
    QUuid activeID_;
    QList<QPointer<TerminalViewModel>> members_;
    QList<QMetaObject::Connection> titleWatches_;
    SplitGroupHeader *header_;
    QList<SplitMemberRow *> rows_;
    QVBoxLayout *layout_;
    CoalescedRefresh *titleChanges_;
};

} // namespace korvane
