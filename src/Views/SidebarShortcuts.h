#pragma once

#include "Models/Shortcut.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace korvane {

class ActiveSessionFollower;
class PlainSymbolButton;
class SessionStore;
class SidebarHover;
class TerminalViewModel;

// The SHORTCUTS section of the sidebar: the active session's shortcuts as
// one-tap rows that type their command into its shell. The pencil in the
// header switches to edit mode, where each row gets a remove button and, below
// the rows, a form adds a shortcut and a link restores the default set. Edit
// mode and the form's texts belong to the sidebar, not to a session: another
// active session shows its own list with them unchanged.
class SidebarShortcuts : public QWidget, public Themed {
    Q_OBJECT
public:
    // The least height the list keeps below its header: about one row.
    static constexpr int kSmallestListHeight = 30;
    SidebarShortcuts(SessionStore &store, SidebarHover &hover, const Theme &theme, QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override;

    bool isEditing() const { return editing_; }
    void setEditing(bool editing);

    QAbstractButton *editToggle() const;
    // The rows now shown: pills in normal mode, edit rows in edit mode.
    QList<QWidget *> rows() const;
    // The remove button of each edit row, in order.
    QList<QAbstractButton *> removeButtons() const;
    QLineEdit *labelField() const { return labelField_; }
    QLineEdit *commandField() const { return commandField_; }
    QAbstractButton *addButton() const;
    QAbstractButton *resetLink() const { return resetLink_; }
    QWidget *addForm() const { return addForm_; }

    // Adds a shortcut from the two fields (the session trims and may refuse
    // it) and empties both fields either way.
    void addFromFields();

private:
    TerminalViewModel *session() const;
    QWidget *makeHeader();
    QWidget *makeAddForm();
    void rebuildRows();
    void updateAddButton();
    void updateResetLink();
    void applyTheme();

    SessionStore &store_;
    SidebarHover &hover_;
    Theme theme_;
    bool editing_ = false;
    QLabel *title_ = nullptr;
    PlainSymbolButton *editToggle_ = nullptr;
    QWidget *rowsHost_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    QWidget *addForm_ = nullptr;
    QLineEdit *labelField_ = nullptr;
    QLineEdit *commandField_ = nullptr;
    PlainSymbolButton *addButton_ = nullptr;
    QAbstractButton *resetLink_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    ActiveSessionFollower *follower_ = nullptr;
    // The rows' colours, so a change of appearance keeps the rows.
    ThemeInks inks_;
};

} // namespace korvane
