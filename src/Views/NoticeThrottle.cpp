/*
 * Rations a signal with one single-shot timer and a flag.
 */
#include "Views/NoticeThrottle.h"

namespace korvane {

NoticeThrottle::NoticeThrottle(int intervalMs, QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &NoticeThrottle::intervalEnded);
}

void NoticeThrottle::notify() {
    if (m_timer.isActive()) {
        m_pending = true;
        return;
    }
    m_timer.start();
    emit fired();
}

void NoticeThrottle::intervalEnded() {
    if (!m_pending) {
        return;
    }
    // Flag and timer are set before the emit, so a slot that calls notify is held for the next
    // interval.
    m_pending = false;
    m_timer.start();
    emit fired();
}

} // namespace korvane
