#pragma once

#include "Services/GoalEngine.h"

#include <QObject>

namespace korvane {

// The window-coaching controller: the user picks another application's
// window and is coached through it by the model. It is created inactive with
// its own goal engine, whose calls are logged as "Vazaz"; construction starts
// no timer and touches no window.
class VazazManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    explicit VazazManager(QObject *parent = nullptr);

    // Window coaching is open.
    bool active() const { return active_; }

    // Opens and closes window coaching. Picking the window and the coaching
    // passes come with the coaching screens; until then only the state moves.
    void start();
    void stop();

    // Made with the controller and never replaced; the hub gives it a new
    // runner when the user picks another agent tool.
    GoalEngine &engine() { return engine_; }
    const GoalEngine &engine() const { return engine_; }

signals:
    void activeChanged();

private:
    void setActive(bool active);

    bool active_ = false;
    GoalEngine engine_;
};

} // namespace korvane
