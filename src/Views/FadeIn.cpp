/*
 * Fades a widget in by driving an opacity effect from 0 to 1 with an animation kept as the
 * widget's child, whose object name is how the next call finds a fade still running, deletes it
 * and starts over.
 */
#include "Views/FadeIn.h"

#include "Views/MotionAnimation.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace korvane {

void fadeIn(QWidget &widget, const Motion &motion) {
    auto *running = widget.findChild<QVariantAnimation *>(QStringLiteral("fadeIn"), Qt::FindDirectChildrenOnly);
    delete running;
    if (!motion.isAnimated()) {
        widget.setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(&widget);
    effect->setOpacity(0);
    widget.setGraphicsEffect(effect); // replaces and deletes an earlier one
    auto *animation = new QVariantAnimation(&widget);
    animation->setObjectName(QStringLiteral("fadeIn"));
    // setGraphicsEffect() can delete the effect while the animation lives on; the guarded pointer
    // then turns null and the lambdas leave it alone.
    const QPointer<QGraphicsOpacityEffect> target(effect);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [target](const QVariant &value) {
        if (target) {
            target->setOpacity(std::clamp(value.toReal(), 0.0, 1.0));
        }
    });
    // Once in, the widget draws without the effect's offscreen pass.
    QWidget *shown = &widget;
    QObject::connect(animation, &QVariantAnimation::finished, shown, [shown, target, animation] {
        if (target && shown->graphicsEffect() == target) {
            shown->setGraphicsEffect(nullptr);
        }
        // The animation is the sender here, so it goes once its own signal has returned.
        animation->deleteLater();
    });
    runMotion(*animation, 0.0, 1.0, motion);
}

} // namespace korvane
