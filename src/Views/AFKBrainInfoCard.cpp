/*
 * Builds a column of wrapped text that explains the brain and ends, when the selected tool was
 * found, with a line naming that tool and its model. The store is read once, in the constructor,
 * so a later change of tool shows only in a newly made card. Texts and rule are registered with
 * inks_ under a colour role, which is how setTheme recolours them without a rebuild.
 */
#include "Views/AFKBrainInfoCard.h"

#include "Models/SessionStore.h"
#include "Views/ColorOpacity.h"
#include "Views/HairlineDivider.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

// A selected tool that has no detection and one whose detection lacks a path both give the empty
// string.
QString AFKBrainInfoCard::usageText(const SessionStore &store) {
    for (const CLIDetection &detection : store.detections()) {
        if (detection.provider.id == store.provider().id) {
            if (!detection.path) {
                return {};
            }
            return QStringLiteral("Now using ") + detection.provider.name + QStringLiteral(" \u00B7 ") +
                   detection.provider.modelLabel + QStringLiteral(".");
        }
    }
    return {};
}

AFKBrainInfoCard::AFKBrainInfoCard(SessionStore &store, const Theme &theme, QWidget *parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    // The label starts with an invalid colour; its ink comes from the role registered here.
    const auto wrapping = [&](const QString &text, const QFont &font, ThemeColor role) {
        QLabel *label = WidgetColors::wrappingLabel(text, font, QColor(), this);
        inks_.ink(label, theme, role);
        return label;
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(inks_.inked(QStringLiteral("The brain"), UIFont::system(12.5, QFont::DemiBold), theme,
                                  ThemeColor::label, this));
    column->addWidget(wrapping(
        QStringLiteral("The brain is the AI that watches your terminals. It reads their output, decides when to step "
                       "in, routes work between them, and grades whether a task is actually done."),
        UIFont::system(11.5), ThemeColor::secondaryLabel));
    auto *rule = new HairlineDivider(QColor(), this);
    inks_.line(rule, theme, ThemeColor::separator, 0.5);
    column->addWidget(rule);
    column->addWidget(wrapping(
        QStringLiteral("This is separate from the agent running INSIDE a terminal. You can supervise a Codex session "
                       "with Claude as the brain."),
        UIFont::system(11), ThemeColor::secondaryLabel));
    // The text is tested before a label is made, so an absent tool leaves no blank row and usage_
    // stays null.
    const QString usage = usageText(store);
    if (!usage.isEmpty()) {
        usage_ = wrapping(usage, UIFont::system(11, QFont::Medium), ThemeColor::brand);
        column->addWidget(usage_);
    }
}

} // namespace korvane
