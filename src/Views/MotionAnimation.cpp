/*
 * Stops the animation before giving it new values, so a run under way is cut off and the next
 * begins at `from`.
 */
#include "Views/MotionAnimation.h"

#include <QVariantAnimation>

namespace korvane {

void runMotion(QVariantAnimation &animation, const QVariant &from, const QVariant &to, const Motion &motion) {
    animation.stop();
    animation.setStartValue(from);
    animation.setEndValue(to);
    animation.setEasingCurve(motion.curve);
    animation.setDuration(motion.durationMs);
    animation.start();
}

} // namespace korvane
