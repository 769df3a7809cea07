#pragma once

#include <QtGlobal>

#include <functional>
#include <variant>

namespace korvane {

// What a headless model run tells its owner: its agent-tool process started
// (with its process id), or the run is over (ok false after a time-out, a
// cancellation, a failure status or an empty reply).
struct BrainActivity {
    struct Started {
        qint32 pid;
        friend bool operator==(const Started &, const Started &) = default;
    };
    struct Exited {
        bool ok;
        friend bool operator==(const Exited &, const Exited &) = default;
    };

    std::variant<Started, Exited> event{Exited{false}};

    static BrainActivity started(qint32 pid) { return {Started{pid}}; }
    static BrainActivity exited(bool ok) { return {Exited{ok}}; }

    friend bool operator==(const BrainActivity &, const BrainActivity &) = default;
};

// Called on the run's worker thread; a listener that touches the interface
// moves to the main thread itself.
using BrainActivityListener = std::function<void(const BrainActivity &)>;

} // namespace korvane
