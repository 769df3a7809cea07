#pragma once

#include <QSize>
#include <QString>

#include <sys/types.h>

namespace korvane::test {

// An X server of the test's own: Xvfb picks a free display number itself
// (-displayfd), so test programs running side by side never share a
// display. It is ended when the object goes.
class PrivateXvfb {
public:
    explicit PrivateXvfb(QSize screen = QSize(1280, 800));
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb &) = delete;
    PrivateXvfb &operator=(const PrivateXvfb &) = delete;

    bool started() const { return !display_.isEmpty(); }
    // The display name, such as ":93"; empty when the server did not start.
    QString display() const { return display_; }

private:
    pid_t pid_ = 0;
    QString display_;
};

} // namespace korvane::test
