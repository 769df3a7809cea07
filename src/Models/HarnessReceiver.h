#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace korvane {

class SessionStore;

// The receiving half of the test harness: it observes the harness's names on
// the process-wide notification bus and acts on the hub, or on the session
// that is active when a notification arrives. It is always listening, also
// with the harness off (then nothing posts these names), and lives as long
// as the hub it is made for.
class HarnessReceiver : public QObject {
    Q_OBJECT
public:
    // The instruction and time budget of an autonomous run the harness starts.
    static const QString kAFKInstruction;
    static constexpr double kAFKDuration = 1800;

    explicit HarnessReceiver(SessionStore &store);

    // Acts on one notification; a name that is not the harness's is ignored,
    // and a payload that is not text reads as the empty text.
    void receive(const QString &name, const QVariant &payload);

private:
    SessionStore &store_;
};

} // namespace korvane
