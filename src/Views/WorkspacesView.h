#pragma once

#include "Models/Workspace.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class SessionStore;

// The workspaces sheet: the name field with "Save current", which keeps the
// open terminals as a named workspace through the hub, and the saved
// workspaces newest first, each reopened by a click on its row or deleted by
// its trash button. Only the typed name is the sheet's own; the list and
// whether saving is possible follow the hub.
class WorkspacesView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 470;
    static constexpr int kMaxListHeight = 400;

    WorkspacesView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~WorkspacesView() override;

    void setTheme(const Theme &theme) override;

    // "1 tab", "3 tabs", "0 tabs".
    static QString tabCount(const Workspace &workspace);
    // Said under a full list: how many are kept and which one the next save
    // removes; nothing while there is room.
    static std::optional<QString> limitNote(const QList<Workspace> &workspaces);
    // What restoring would do, in one line.
    static QString summary(const Workspace &workspace);

    // Saves the open terminals under the typed name and empties the field;
    // with no terminal open it does nothing and the name stays.
    void save();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildRow(const Workspace &workspace, QWidget *parent);
    QWidget *buildEmptyState(QWidget *parent);
    void showState();
    void paintSaveButton();

    SessionStore &store_;
    Theme theme_;
    QString newName_;
    QLineEdit *nameField_ = nullptr;
    QToolButton *saveButton_ = nullptr;
    QVBoxLayout *content_ = nullptr;
    ThemeInks inks_;
};

} // namespace korvane
