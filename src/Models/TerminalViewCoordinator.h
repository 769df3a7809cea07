#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace korvane {

class TerminalBridge;

// Receives the reports of a session's terminal about its process (the folder
// it announces, its end) and hands them to the session's bridge on the main
// thread, after the work in progress there.
class TerminalViewCoordinator : public QObject {
    Q_OBJECT
public:
    explicit TerminalViewCoordinator(TerminalBridge *bridge, QObject *parent = nullptr);

    TerminalBridge *bridge() const { return bridge_; }

    // OSC 7: a file:// URL or a plain path; an empty report changes nothing.
    void hostCurrentDirectoryUpdate(const QString &directory);
    // The shell exited: the bridge stops running and its exit callback runs.
    void processTerminated(int exitCode);

    // Trimmed; a file:// URL becomes its path, host dropped. A path that
    // reads as percent-encoded is decoded; one sent raw is kept whole.
    static QString normalizeDirectory(const QString &directory);

private:
    QPointer<TerminalBridge> bridge_;
};

} // namespace korvane
