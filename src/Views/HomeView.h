#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace korvane {

class AFKIntakeView;
class HomeAgentChip;
class HomeTile;
class SessionStore;
class SymbolLabel;

// The full-window start page, shown in place of the working area while the
// hub's `homeVisible` is set. Its tiles page offers a new project, the
// recent runs and the import of an agent session, the agent tools found on
// this machine (with their installation guides and a re-check) and a way to
// the plain terminal window. A new project opens the autonomous-mode intake
// as a full page, or, with no agent tool installed, asks for one first and
// comes back to the intake once one is set up. The page keeps nothing but
// which of its pages shows; every effect goes through the hub. Each showing
// of the tiles page runs agent detection again.
class HomeView : public QWidget, public Themed {
    Q_OBJECT
public:
    // The pages other than the tiles page.
    enum class Flow { newProject, recent, importSession };

    static constexpr const char *kNewProjectReason = "New Project needs an AI agent CLI. Install one to continue.";
    static constexpr qreal kCardInset = 24;
    static constexpr qreal kCardRadius = 14;

    HomeView(SessionStore &store, const Theme &environment, QWidget *parent = nullptr);
    ~HomeView() override;

    // The page's accent, handed to its sub-pages.
    static QColor accent(const Theme &theme);

    // The scheme of the surroundings; the page follows the hub's appearance
    // setting first.
    void setTheme(const Theme &environment) override;
    Theme theme() const;

    std::optional<Flow> flow() const { return flow_; }
    // Shows that page (none: the tiles page).
    void setFlow(std::optional<Flow> flow);

    // The New Project tile's action.
    void openNewProject();
    // "Just give me a terminal".
    void leaveForTerminal();

    // The parts on screen now, for tests and tools; each is null (or empty)
    // while its page is not shown.
    HomeTile *tile(Flow flow) const;
    QList<HomeTile *> tiles() const;
    QAbstractButton *terminalButton() const;
    QAbstractButton *refreshButton() const;
    QLabel *agentsHeader() const;
    SymbolLabel *agentsStatus() const;
    QList<HomeAgentChip *> chips() const;
    AFKIntakeView *intake() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Builds the page `flow_` names; a new tiles page runs detection unless
    // it only takes a new theme.
    void showPage(bool detect = true);
    QWidget *buildTiles();
    QWidget *buildBrand(QWidget *parent);
    QWidget *buildAgentsPanel(QWidget *parent);
    QWidget *buildNewProject();
    QWidget *buildSubPage(Flow flow);
    void showAgents();
    void closeIntake();
    void followAppearance();
    void takeNewProjectWish();

    SessionStore &store_;
    ColorScheme environment_;
    Theme pageTheme_{ColorScheme::light};
    std::optional<Flow> flow_;
    QPointer<QWidget> page_;
    // Pages taken off screen, until the event loop deletes them.
    QList<QPointer<QWidget>> retired_;

    QPointer<QWidget> tileRow_;
    QPointer<QAbstractButton> terminalButton_;
    QPointer<QAbstractButton> refreshButton_;
    QPointer<QLabel> agentsHeader_;
    QPointer<SymbolLabel> agentsStatus_;
    QPointer<QWidget> chipRow_;
    QPointer<AFKIntakeView> intake_;
    // The tiles page's colours, kept with the widgets they colour.
    ThemeInks inks_;
};

} // namespace korvane
