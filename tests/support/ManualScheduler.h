#pragma once

#include "Services/ActionScheduler.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace korvane::test {

// A clock that only moves when the test runs it: work runs in order of its
// due time, and in scheduling order when due at the same moment. Times are
// seconds from the scheduler's creation.
class ManualScheduler : public ActionScheduler {
public:
    void runAfter(double seconds, std::function<void()> action) override {
        pending_.push_back({now_ + std::max(0.0, seconds), next_++, std::move(action)});
    }

    // Runs every piece of work, also work scheduled by work, moving the clock
    // to each one's time.
    void runEverything() {
        runUntil([](double) { return true; });
    }

    // Runs the work due by `seconds` and moves the clock there.
    void advanceTo(double seconds) {
        runUntil([seconds](double at) { return at <= seconds; });
        now_ = std::max(now_, seconds);
    }

    double now() const { return now_; }
    double secondsNow() const override { return now_; }
    std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Pending {
        double at;
        int order;
        std::function<void()> action;
    };

    template <typename Due>
    void runUntil(Due due) {
        while (!pending_.empty()) {
            auto next = std::min_element(pending_.begin(), pending_.end(), [](const Pending &a, const Pending &b) {
                return a.at < b.at || (a.at == b.at && a.order < b.order);
            });
            if (!due(next->at)) {
                return;
            }
            Pending work = std::move(*next);
            pending_.erase(next);
            now_ = work.at;
            work.action();
        }
    }

    std::vector<Pending> pending_;
    double now_ = 0;
    int next_ = 0;
};

} // namespace korvane::test
