#include "Models/SharedTick.h"

#include <QTimer>

#include <map>
#include <vector>

namespace korvane {

namespace {

struct TickGroup {
    QTimer timer;
    // By joining order: ids only grow.
    std::map<quint64, std::function<void()>> members;
};

using TickGroups = std::map<std::chrono::milliseconds::rep, std::unique_ptr<TickGroup>>;

// Each period's group lives while it has members, so an app without sessions
// keeps no timer. Never destroyed: a timer left by a member that outlives the
// application must not be stopped after the event loop is gone.
TickGroups &tickGroups() {
    static auto *groups = new TickGroups();
    return *groups;
}

quint64 nextMemberID = 1;
// While a tick runs (a beat may spin an event loop of its own, so ticks may
// nest), a group its beats emptied is only stopped: its timer may be the one
// emitting.
int ticksRunning = 0;

void dropEmptyGroups() {
    std::erase_if(tickGroups(), [](const auto &group) { return group.second->members.empty(); });
}

void beatAll(std::chrono::milliseconds::rep period) {
    const auto found = tickGroups().find(period);
    if (found == tickGroups().end()) {
        return;
    }
    // A beat may close sessions (leaving, even emptying the group) or open
    // some (joining): each id is looked up again before its beat.
    std::vector<quint64> due;
    due.reserve(found->second->members.size());
    for (const auto &member : found->second->members) {
        due.push_back(member.first);
    }
    ++ticksRunning;
    for (const quint64 id : due) {
        const auto member = found->second->members.find(id);
        if (member == found->second->members.end()) {
            continue;
        }
        // A copy: the beat may end this very membership.
        const std::function<void()> beat = member->second;
        beat();
    }
    if (--ticksRunning == 0) {
        dropEmptyGroups();
    }
}

} // namespace

std::unique_ptr<SharedTick::Membership> SharedTick::join(std::chrono::milliseconds period, std::function<void()> beat) {
    std::unique_ptr<TickGroup> &group = tickGroups()[period.count()];
    if (!group) {
        group = std::make_unique<TickGroup>();
        group->timer.setInterval(period);
        QObject::connect(&group->timer, &QTimer::timeout, [rep = period.count()] { beatAll(rep); });
    }
    // A group emptied and joined again within one tick runs on.
    if (!group->timer.isActive()) {
        group->timer.start();
    }
    const quint64 id = nextMemberID++;
    group->members.emplace(id, std::move(beat));
    return std::unique_ptr<Membership>(new Membership(period, id));
}

SharedTick::Membership::~Membership() {
    const auto group = tickGroups().find(period_.count());
    if (group == tickGroups().end()) {
        return;
    }
    group->second->members.erase(id_);
    if (group->second->members.empty()) {
        group->second->timer.stop();
        if (ticksRunning == 0) {
            tickGroups().erase(group);
        }
    }
}

bool SharedTick::running(std::chrono::milliseconds period) {
    const auto group = tickGroups().find(period.count());
    return group != tickGroups().end() && group->second->timer.isActive();
}

} // namespace korvane
