#include "Views/AFKBrainInfoCard.h"

#include "Models/SessionStore.h"
#include "Views/ColorOpacity.h"
#include "Views/HairlineDivider.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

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
    const QColor secondary = theme.color(ThemeColor::secondaryLabel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(WidgetColors::label(QStringLiteral("The brain"), UIFont::system(12.5, QFont::DemiBold),
                                          theme.color(ThemeColor::label), this));
    column->addWidget(WidgetColors::wrappingLabel(
        QStringLiteral("The brain is the AI that watches your terminals. It reads their output, decides when to step "
                       "in, routes work between them, and grades whether a task is actually done."),
        UIFont::system(11.5), secondary, this));
    column->addWidget(new HairlineDivider(withOpacity(theme.color(ThemeColor::separator), 0.5), this));
    column->addWidget(WidgetColors::wrappingLabel(
        QStringLiteral("This is separate from the agent running INSIDE a terminal. You can supervise a Codex session "
                       "with Claude as the brain."),
        UIFont::system(11), secondary, this));
    const QString usage = usageText(store);
    if (!usage.isEmpty()) {
        usage_ =
            WidgetColors::wrappingLabel(usage, UIFont::system(11, QFont::Medium), theme.color(ThemeColor::brand), this);
        column->addWidget(usage_);
    }
}

} // namespace korvane
