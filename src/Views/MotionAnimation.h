#pragma once

#include "Models/Motion.h"

#include <QVariant>

class QVariantAnimation;

namespace korvane {

// Restarts `animation` from `from` to `to` on the curve and over the
// duration of `motion`.
void runMotion(QVariantAnimation &animation, const QVariant &from, const QVariant &to, const Motion &motion);

} // namespace korvane
