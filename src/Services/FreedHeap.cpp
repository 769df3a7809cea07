#include "Services/FreedHeap.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace korvane {

namespace {

struct Burst {
    std::size_t sinceSpell = 0; // bytes that went through since the last spell began
    QPointer<QTimer> spell;
};

Burst &burst() {
    static Burst state;
    return state;
}

void giveBack() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// One spell at a time: at its end, a burst still going on (a flood's worth
// came meanwhile) waits another spell; else the free pages go back.
void planGiveBack() {
    Burst &state = burst();
    if (state.spell && state.spell->isActive()) {
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    if (!state.spell) {
        state.spell = new QTimer(app);
        state.spell->setSingleShot(true);
        state.spell->setInterval(FreedHeap::kSpellMilliseconds);
        QObject::connect(state.spell, &QTimer::timeout, app, [] {
            Burst &now = burst();
            const bool goingOn = now.sinceSpell >= FreedHeap::kBurstBytes;
            now.sinceSpell = 0;
            if (goingOn) {
                now.spell->start();
                return;
            }
            giveBack();
        });
    }
    state.sinceSpell = 0;
    state.spell->start();
}

} // namespace

void FreedHeap::noteChurn(std::size_t bytes) {
    Burst &state = burst();
    state.sinceSpell += bytes;
    if (state.sinceSpell >= kBurstBytes) {
        planGiveBack();
    }
}

void FreedHeap::noteRelease() {
    planGiveBack();
}

void FreedHeap::giveBackNow() {
    giveBack();
}

namespace {

// glibc gives threads that allocate at the same time heaps of their own, up
// to eight per core: every terminal's reader and tap threads would keep one
// each, with what a flood freed scattered over them in pieces too small to
// give back. The limit holds only when set before any thread starts (once
// threads have made more than eight heaps, glibc has fixed its limit and
// ignores a new one without a word), so it is set while the library loads,
// before main.
[[maybe_unused]] const bool heapsSharedAtLoad = [] {
#ifdef __GLIBC__
    return mallopt(M_ARENA_MAX, 2) == 1;
#else
    return false;
#endif
}();

} // namespace

} // namespace korvane
