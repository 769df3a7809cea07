#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace korvane {

// One timer for every periodic tick of the same period: sessions that each
// look at their terminal every so often wake the app once per period, all
// together, instead of once each at scattered moments. Main thread only.
class SharedTick {
public:
    // Keeps one member's beat in its tick; leaving is destroying it.
    class Membership {
    public:
        Membership(const Membership &) = delete;
        Membership &operator=(const Membership &) = delete;
        ~Membership();

    private:
        friend class SharedTick;
        Membership(std::chrono::milliseconds period, quint64 id) : period_(period), id_(id) {}
        std::chrono::milliseconds period_;
        quint64 id_;
    };

    // Runs `beat` on every tick of `period` from the next one on, until the
    // membership is destroyed. In a tick the members beat in the order they
    // joined; one that leaves during the tick (a beat before it closed its
    // owner) does not beat, and one that joins during it waits for the next.
    static std::unique_ptr<Membership> join(std::chrono::milliseconds period, std::function<void()> beat);

    // Whether a timer runs for `period`: only while it has members.
    static bool running(std::chrono::milliseconds period);
};

} // namespace korvane
