#include "Views/RootView.h"

#include "Models/SessionStore.h"
#include "Views/VazazPanelController.h"

#include <QShowEvent>

namespace korvane {

void RootView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!coachingPanel_) {
        coachingPanel_ = std::make_unique<VazazPanelController>(store_.vazaz(), theme());
        // The panel is a window of its own: it takes the main window's
        // theme, on a later turn like the controller's other inputs.
        connect(this, &RootView::themeChanged, coachingPanel_.get(), &VazazPanelController::setTheme,
                Qt::QueuedConnection);
    }
}

} // namespace korvane
