/*
 * Keeps one shared hover id and emits changed only when it differs, so repeated events stay
 * silent.
 */
#include "Views/SidebarHover.h"

namespace korvane {

void SidebarHover::enter(const QString &id) {
    if (hoveredID_ != id) {
        hoveredID_ = id;
        emit changed();
    }
}

void SidebarHover::leave(const QString &id) {
    if (hoveredID_ == id) {
        hoveredID_.reset();
        emit changed();
    }
}

} // namespace korvane
