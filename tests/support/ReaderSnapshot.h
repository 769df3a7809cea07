#pragma once

#include "Services/AXSnapshot.h"
#include "Services/AXTreeReader.h"
#include "support/WaitUntil.h"

#include <QObject>

#include <optional>

namespace korvane::test {

// Takes one snapshot with `reader` and runs the event loop until it arrives;
// nothing when it does not within the deadline (or the reader gave none).
inline std::optional<AXSnapshot> takeSnapshot(AXTreeReader &reader, qint64 pid, int timeoutMs,
                                              bool *arrivedInTime = nullptr) {
    QObject receiver;
    bool arrived = false;
    std::optional<AXSnapshot> result;
    reader.snapshot(static_cast<qint32>(pid), &receiver, [&](std::optional<AXSnapshot> taken) {
        result = std::move(taken);
        arrived = true;
    });
    const bool inTime = waitUntil([&] { return arrived; }, timeoutMs);
    if (arrivedInTime) {
        *arrivedInTime = inTime;
    }
    return result;
}

} // namespace korvane::test
