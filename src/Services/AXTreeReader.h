#pragma once

#include "Services/AXSnapshot.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AXReaderWorker;
struct AXElementRelease;

// Reads another application's accessibility tree over AT-SPI and presses its
// elements. libatspi is made for one thread and its calls wait on the other
// application, so every call runs on the reader's own thread, each bounded by
// the call timeout; results come back to the caller's thread, and a slow or
// hung application never holds up the window.
//
// Reading needs the accessibility bus: reachable, and switched on by the
// desktop. Without it a snapshot gives nothing and a press `notTrusted`.
class AXTreeReader : public QObject {
    Q_OBJECT
public:
    // At most this many elements are recorded per snapshot.
    static constexpr int kElementLimit = 400;
    // Elements at depths 0 to 39 below the root are visited, none deeper.
    static constexpr int kDepthLimit = 40;
    static constexpr int kDefaultCallTimeoutMs = 2000;

    explicit AXTreeReader(int callTimeoutMs = kDefaultCallTimeoutMs, QObject *parent = nullptr);
    ~AXTreeReader() override;

    using SnapshotHandler = std::function<void(std::optional<AXSnapshot>)>;
    using PressHandler = std::function<void(AXPressResult)>;

    // Reads the window of the application with process id `pid` (its active
    // window, else its first frame, window or dialog, else the application
    // itself). `done` runs on the reader's thread, unless `receiver` is gone
    // by then, with nothing when the bus cannot be used, no such application
    // is registered, nothing qualified, or the application stopped answering.
    void snapshot(qint32 pid, QObject *receiver, SnapshotHandler done);

    // Performs the recorded element's press ("AXPress", else "AXConfirm",
    // else "AXOpen") once the live element proves to be what was recorded.
    void press(int index, const AXSnapshot &snapshot, QObject *receiver, PressHandler done);

    // What the last snapshot cost: elements visited, and the calls that went
    // to the other application.
    struct Cost {
        int visited = 0;
        int calls = 0;
    };
    Cost lastSnapshotCost() const;

private:
    QThread thread_;
    AXReaderWorker *worker_ = nullptr;
    std::shared_ptr<AXElementRelease> release_;
};

} // namespace korvane
