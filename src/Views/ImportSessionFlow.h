#pragma once

#include "Services/ClaudeSession.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace korvane {

class FlowHeader;
class SessionStore;

// The home page's "Import an AI session": the Claude Code sessions found on
// disk, narrowed by a search field, each resumed in a new terminal with one
// click (which leaves the home page). The scan of the transcript folder runs
// once per page, off the main thread; its result is dropped when the page is
// gone by the time it is ready.
class ImportSessionFlow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 30;
    static constexpr int kMaxWidth = 640;

    // `accent` tints the symbols; `onBack` returns to the home page's tiles.
    ImportSessionFlow(SessionStore &store, const QColor &accent, std::function<void()> onBack,
                      QWidget *parent = nullptr);
    ~ImportSessionFlow() override;

    // True until the scan has handed its sessions over.
    bool isLoading() const { return loading_; }
    const QList<ClaudeSession> &sessions() const { return sessions_; }
    QString query() const { return query_; }
    // The sessions the query matches, as typed, in their order.
    QList<ClaudeSession> filtered() const;

    FlowHeader *header() const { return header_; }
    QLineEdit *searchField() const { return field_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void startScan();
    void takeSessions(const QList<ClaudeSession> &sessions);
    void build();
    void refresh();
    void addRow(const ClaudeSession &session, QWidget *list);

    SessionStore &store_;
    QColor accent_;
    std::function<void()> onBack_;
    Theme theme_;
    ThemeInks inks_;
    QList<ClaudeSession> sessions_;
    bool loading_ = true;
    QString query_;

    FlowHeader *header_ = nullptr;
    QLineEdit *field_ = nullptr;
    QWidget *busy_ = nullptr;
    QWidget *empty_ = nullptr;
    QWidget *listArea_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
};

} // namespace korvane
