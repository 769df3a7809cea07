#pragma once

#include "Models/TerminalViewModel.h"
#include "Views/ClickTracking.h"
#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace korvane {

class CoalescedRefresh;
class TabActivityIcon;
class TabRowTitle;

// One session in the sidebar's terminal list: a drag handle, the activity
// icon, the title, and at the trailing end either the close button (while
// the pointer is over a closable row), a warning while the agent's tool
// reports an error (its words in the tooltip), or the goal badge. A click selects the
// session; a double click on the title renames it in place.
//
// The row follows its session by itself, folding the session's notices into
// one refresh per event-loop turn, and touches nothing on screen unless what
// it shows changed. Drags and drops belong to the list that holds the row.
class TabRowView : public QWidget, public Themed {
    Q_OBJECT
public:
    using TabActivity = TerminalViewModel::TabActivity;

    // Rows are this tall; with the list's 3-point gaps they lie one stride
    // (37 points) apart.
    static constexpr int kHeight = 34;
    // The longest name a rename stores, in user-perceived characters.
    static constexpr int kMaxNameCharacters = 60;

    // What the trailing end of the row shows.
    enum class Trailing { nothing, closeButton, toolErrorBadge, progressBadge, completeBadge, stalledBadge };

    TabRowView(TerminalViewModel &session, const Theme &theme, QWidget *parent = nullptr);
    ~TabRowView() override;

    // The session shown; it may have been destroyed already when the hub
    // closed it before the list caught up.
    TerminalViewModel *session() const { return session_; }
    const QUuid &sessionID() const { return sessionID_; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool canClose() const { return canClose_; }
    void setCanClose(bool canClose);
    void setTheme(const Theme &theme) override;

    bool isHovered() const { return hovered_; }
    bool isEditing() const { return editing_; }
    QString shownTitle() const;
    Trailing trailing() const;
    QString badgeText() const;
    TabActivityIcon *activityIcon() const { return icon_; }
    QLineEdit *nameField() const { return nameField_; }
    QToolButton *closeButton() const { return closeButton_; }
    // Where the title sits, for a double click.
    QRect titleGeometry() const;

    // Shows the rename field with the title as displayed, focused.
    void beginRename();

    // The tooltip of a row titled `title`.
    static QString helpText(const QString &title, TabActivity activity, qint64 iteration);
    // A typed or pasted name as it is stored: on one line, trimmed, cut to
    // kMaxNameCharacters; none when nothing is left.
    static std::optional<QString> sanitizedTabName(const QString &raw);

signals:
    void selectRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void applyLook();
    void setHovered(bool hovered);
    void commitRename();
    void endEditing();

    QPointer<TerminalViewModel> session_;
    const QUuid sessionID_;
    Theme theme_;
    bool selected_ = false;
    bool canClose_ = true;
    bool hovered_ = false;
    bool editing_ = false;
    ClickTracking click_;

    // What the row last showed of its session.
    QString title_;
    TabActivity activity_;
    // The headline of the tool's error the agent's screen shows; empty for
    // none.
    QString toolError_;
    AppMode mode_ = AppMode::infinity;
    qint64 iteration_ = 0;

    TabActivityIcon *icon_;
    TabRowTitle *titleView_;
    QLineEdit *nameField_;
    QWidget *trailingSlot_;
    QToolButton *closeButton_;
    QLabel *badge_;
    CoalescedRefresh *sessionChanges_;
};

} // namespace korvane
