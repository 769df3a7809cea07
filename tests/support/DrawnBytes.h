#pragma once

#include "Services/DrawnScreen.h"

#include <QByteArray>
#include <QString>

namespace korvane::test {

// The screen this terminal's engine holds after `bytes` were printed on a
// terminal of `rows` × `cols`: the cells a reader of the agent's screen gets.
DrawnScreen drawnFromBytes(const QByteArray &bytes, int rows = 24, int cols = 80);

// A recorded step of an agent tool ("claude/untrusted/05-input-idle.txt"
// under tests/data/agents) as the engine holds it: the bytes of that step
// and of every step before it, printed in order on the recording's 80 × 24
// terminal.
DrawnScreen drawnRecordedStep(const QString &step);

// The bytes of that step and every step before it.
QByteArray recordedBytesUpTo(const QString &step);

} // namespace korvane::test
