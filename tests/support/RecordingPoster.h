#pragma once

#include "Services/MouseEventPoster.h"

#include <QList>

namespace korvane::test {

// A poster that keeps what it is given, in place of the X server.
class RecordingPoster final : public MouseEventPoster {
public:
    void post(const MouseEvent &event) override { events.append(event); }
    QList<MouseEvent> events;
};

} // namespace korvane::test
