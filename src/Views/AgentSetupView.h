#pragma once

#include "Services/CLIProvider.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace korvane {

class RefreshButton;
class SessionStore;

// The panel that asks for an agent tool when a feature needs one and none is
// installed. It shows the hub's pending request (`SessionStore::agentSetup`),
// lists every catalogued tool with its state (the ones still to set up
// first), links each missing tool to its installation guide and offers
// "Use" on each installed one, which selects the tool, closes the panel and
// resumes the waiting work. "Refresh" detects again and, when that finds a
// tool, picks it the same way, but only while the request it was started for
// is still the one shown. "Not now" drops the request and its work. The
// panel takes no keys; the window's dimmed backdrop keeps clicks away.
class AgentSetupView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    AgentSetupView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~AgentSetupView() override;

    // The catalogue with the tools not installed first, then the installed
    // ones, each part in catalogue order.
    static QList<CLIProvider> orderedProviders(const QList<CLIDetection> &detections);

    bool isRefreshing() const;
    void setTheme(const Theme &theme) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    QWidget *buildRow(const CLIProvider &provider, bool installed, QWidget *parent);
    void showReason();
    void showRows();
    void refresh();
    void finishRefresh(int token, const QList<CLIDetection> &found);

    SessionStore &store_;
    Theme theme_;
    ThemeInks inks_;
    bool refreshing_ = false;
    QLabel *reason_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    RefreshButton *refreshButton_ = nullptr;
};

} // namespace korvane
