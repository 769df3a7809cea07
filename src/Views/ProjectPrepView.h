#pragma once

#include "Models/ProjectPrep.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace korvane {

class SessionStore;

// The card that shows a planned project's preparation while it runs: the
// stage now running, the description, the overall progress, the plan and
// its model for each workstream once known, and every stage with its state.
// It follows the hub's record and redraws from each new value; its one
// action is Cancel. Escape and the backdrop do not close it.
class ProjectPrepView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kBoxWidth = 340;

    ProjectPrepView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~ProjectPrepView() override;

    // The running stage's name, else "Preparing your project".
    static QString title(const ProjectPrep &prep);
    // Whether a stage's detail shows under its name: only when done.
    static bool showsDetail(const ProjectPrep::Stage &stage);

    void setTheme(const Theme &theme) override;

private:
    void build();
    void refresh();
    QWidget *buildPlanBox(const ProjectPrep &prep, QWidget *parent);
    QWidget *buildStageRow(const ProjectPrep::Stage &stage, QWidget *parent);

    SessionStore &store_;
    Theme theme_;
    ThemeInks inks_;
    std::optional<ProjectPrep> shown_;

    QLabel *title_ = nullptr;
    QLabel *spec_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QVBoxLayout *planSlot_ = nullptr;
    QVBoxLayout *stageRows_ = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace korvane
