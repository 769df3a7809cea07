#pragma once

#include <QSize>
#include <QString>

#include <sys/types.h>

namespace korvane::test {

// An X server of the test program's own: Xvfb picks a free display number
// itself (-displayfd), so test programs running in parallel never share a
// display. Stopped when the object goes, and with the test process should the
// test die first.
class PrivateXvfb {
public:
    explicit PrivateXvfb(QSize screen = QSize(1280, 800));
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb &) = delete;
    PrivateXvfb &operator=(const PrivateXvfb &) = delete;

    // The server runs and took a display number.
    bool started() const { return !display_.isEmpty(); }
    // The display name for DISPLAY, such as ":93"; empty when not started.
    QString display() const { return display_; }
    // The server's process, for what it costs; -1 when not started.
    pid_t pid() const { return pid_; }

private:
    void stop();

    pid_t pid_ = -1;
    QString display_;
};

} // namespace korvane::test
