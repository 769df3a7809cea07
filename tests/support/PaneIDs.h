#pragma once

#include "Models/SplitState.h"

#include <QUuid>

namespace korvane::test::panes {

// Panes the split, drop and drag tests lay out: any distinct ids will do, so
// every such test shares these, and the id that stands for an empty pane.
inline const QUuid kEmpty = SplitState::emptyPane();
inline const QUuid A = QUuid::createUuid();
inline const QUuid B = QUuid::createUuid();
inline const QUuid C = QUuid::createUuid();
inline const QUuid D = QUuid::createUuid();
inline const QUuid E = QUuid::createUuid();

} // namespace korvane::test::panes
