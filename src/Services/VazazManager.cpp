#include "Services/VazazManager.h"

namespace korvane {

VazazManager::VazazManager(QObject *parent) : QObject(parent), engine_(QStringLiteral("Vazaz")) {}

void VazazManager::start() {
    setActive(true);
}

void VazazManager::stop() {
    setActive(false);
}

void VazazManager::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    emit activeChanged();
}

} // namespace korvane
