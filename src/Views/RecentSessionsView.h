#pragma once

#include "Models/SessionRecord.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class CoalescedRefresh;
class SessionStore;

// The recent-sessions sheet: the hub's history of closed sessions, newest
// first, with a filter; a click relaunches a session as a new terminal (the
// hub closes the sheet), a row's menu removes it, and the header clears the
// whole history.
class RecentSessionsView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 520;

    RecentSessionsView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~RecentSessionsView() override;

    // The records whose title, launch command or whole directory holds the
    // query (trimmed of white space and line ends), ignoring case and
    // diacritics, in their order; every record for a blank query.
    static QList<SessionRecord> filter(const QList<SessionRecord> &records, const QString &query);
    // The agent badge: "sparkles" in purple for a command that starts or
    // runs (after a space) claude, codex or gemini, else "terminal" in the
    // secondary colour.
    static QString icon(const SessionRecord &record);
    static ThemeColor iconTint(const SessionRecord &record);
    // "just now", "5m ago", "3h ago", "12d ago"; a future date is "just now".
    static QString relativeTime(const QDateTime &date, const QDateTime &now);

    QString query() const { return query_; }
    // The records the list shows now.

    void setTheme(const Theme &theme) override;

    // The sheet's own size; a window too short for it gets a shorter sheet,
    // whose list scrolls.
    QSize sizeHint() const override { return {kWidth, kHeight}; }

private:
    void build();
    QWidget *buildHeader();
    QWidget *buildEmptyState();
    QWidget *buildRow(const SessionRecord &record, QWidget *parent);
    void refresh();

    SessionStore &store_;
    Theme theme_;
    CoalescedRefresh *coalesced_;
    QString query_;

    QToolButton *clearButton_ = nullptr;
    QWidget *emptyState_ = nullptr;
    QWidget *content_ = nullptr;
    QLineEdit *field_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    ThemeInks inks_;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace korvane
