#pragma once

#include "Models/AppMode.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;
class QScrollArea;

namespace korvane {

class CoalescedRefresh;
class RowButton;
class SessionStore;
class TerminalViewModel;

// The quick switcher: a small palette over the open terminals. Typing
// filters them by title, goal or mode; the arrows move the highlight and
// wrap; Return makes the highlighted terminal active, or opens a new one
// from the last row. The hub closes it when a choice is made; Escape or a
// click beside the panel closes it too.
class QuickSwitcher : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 460;
    static constexpr int kTopInset = 40;
    static constexpr int kMaxListHeight = 320;

    QuickSwitcher(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~QuickSwitcher() override;

    // The symbol of a mode's row, and the line under a session's title.
    static QString modeSymbol(AppMode mode);
    static QString subtitle(const TerminalViewModel &session);

    // The rows as ids: each listed session's id (upper-case text), then
    // "new".
    QStringList rowIDs() const;
    QString query() const { return query_; }
    int selection() const { return selection_; }
    QWidget *panel() const { return panel_; }

    // Acts on the highlighted row; nothing when the highlight is outside the
    // list.
    void chooseSelected();
    // Moves the highlight by `step` (after clamping it into the list),
    // wrapping around.
    void move(int step);

    void setTheme(const Theme &theme) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void build();
    QList<TerminalViewModel *> listedSessions() const;
    void setQuery(const QString &query);
    void refresh();
    void paintSelection();
    void revealSelection();
    void choose(int row);

    SessionStore &store_;
    Theme theme_;
    CoalescedRefresh *coalesced_;
    QString query_;
    int selection_ = 0;
    bool pressedOnBackdrop_ = false;

    QWidget *panel_ = nullptr;
    QLineEdit *field_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    QList<RowButton *> rows_;
    ThemeInks inks_;
};

} // namespace korvane
