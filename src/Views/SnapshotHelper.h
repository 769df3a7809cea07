#pragma once

#include "Services/ActionScheduler.h"

#include <QObject>
#include <QString>

namespace korvane {

// The scheduling half of the environment-driven test harness, carried by the
// main window. When it is made it reads the process environment and, with
// KORVANE_TEST_HARNESS=1, schedules the run's notifications, window snapshots
// and the final quit; its pending work goes when it goes. The numbered
// snapshots of a goal run land in the private runtime folder unless
// KORVANE_SNAPDIR names another.
class SnapshotHelper : public QObject {
    Q_OBJECT
public:
    explicit SnapshotHelper(QObject *parent = nullptr);

    // Writes a PNG of the application's first visible main window to `path`,
    // replacing any file there. Writes nothing, and says nothing, when there
    // is no such window, it has no area, or the file cannot be written.
    static void snapshot(const QString &path);

private:
    TimerActionScheduler scheduler_;
};

} // namespace korvane
