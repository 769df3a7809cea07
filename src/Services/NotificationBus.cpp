/*
 * Hands named notifications from any poster to the connected receivers through one process-wide
 * bus.
 */
#include "Services/NotificationBus.h"

namespace korvane {

NotificationBus &NotificationBus::shared() {
    static NotificationBus bus;
    return bus;
}

void NotificationBus::post(const QString &name, const QVariant &payload) {
    emit posted(name, payload);
}

// Compares the exact type, so a number gives empty text.
QString NotificationBus::textOf(const QVariant &payload) {
    return payload.typeId() == QMetaType::QString ? payload.toString() : QString();
}

} // namespace korvane
