#include "Views/RootView.h"

#include "Models/SessionStore.h"
#include "Views/VazazPanelController.h"

#include <QShowEvent>

namespace korvane {

void RootView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!coachingPanel_) {
        coachingPanel_ = std::make_unique<VazazPanelController>(store_.vazaz(), store_);
    }
}

} // namespace korvane
