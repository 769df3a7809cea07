/*
 * Lays out one agent tool as a row on a rounded plate, entirely in the constructor. The detection
 * passed in puts the chip in one of three states, found, still being checked or missing, and that
 * state decides the outline, the symbol, the text colours and what follows the name. Colours are
 * read from the theme once, so a new theme or a new detection calls for a new chip, which is how
 * HomeView uses it.
 */
#include "Views/HomeAgentChip.h"

#include "Models/AgentToolChecking.h"
#include "Views/CapsuleBadge.h"
#include "Views/ColorOpacity.h"
#include "Views/InstallGuideButton.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace korvane {

HomeAgentChip::HomeAgentChip(const CLIDetection &detection, const Theme &theme, QWidget *parent)
    : RoundedPlate(withOpacity(theme.color(ThemeColor::primary), 0.04), 8, parent), provider_(detection.provider),
      found_(detection.path.has_value()) {
    setObjectName(QStringLiteral("chip.") + provider_.id);
    const QColor primary = theme.color(ThemeColor::primary);
    const QColor secondary = theme.color(ThemeColor::secondaryLabel);
    const QColor green = theme.color(ThemeColor::success);
    const QColor accent = theme.color(ThemeColor::brand);
    setStroke(found_ ? withOpacity(green, 0.3)
                     : (theme.isDark() ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.09f)));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 5, 9, 5);
    row->setSpacing(5);
    // A tool whose check is still under way is neither found nor missing.
    const bool checking = AgentToolChecking::isChecking(detection);
    // found_ is tested first, so a tool with a path gets the tick even if its check is still under
    // way.
    auto *status = new SymbolLabel(found_     ? QStringLiteral("checkmark.circle.fill")
                                   : checking ? QStringLiteral("clock")
                                              : QStringLiteral("circle.dashed"),
                                   10, found_ ? green : withOpacity(theme.color(ThemeColor::ink), 0.4), this);
    status->setObjectName(QStringLiteral("status"));
    row->addWidget(status, 0, Qt::AlignVCenter);
    QLabel *name = WidgetColors::label(provider_.name, UIFont::system(11, QFont::Medium),
                                       found_ ? theme.color(ThemeColor::label) : secondary, this);
    name->setObjectName(QStringLiteral("name"));
    row->addWidget(name, 0, Qt::AlignVCenter);
    if (found_ && !provider_.modelLabel.isEmpty()) {
        auto *model = new CapsuleBadge(provider_.modelLabel, CapsuleBadge::modelTag(secondary, primary), false, this);
        model->setObjectName(QStringLiteral("modelLabel"));
        row->addWidget(model, 0, Qt::AlignVCenter);
    }
    // Tested apart from found_: a found tool that is still being checked would show this note
    // beside its tick, while the link below needs a tool that is neither found nor being checked.
    if (checking) {
        QLabel *note =
            WidgetColors::label(AgentToolChecking::checkingText({provider_}), UIFont::system(9.5), secondary, this);
        note->setObjectName(QStringLiteral("checking"));
        row->addWidget(note, 0, Qt::AlignVCenter);
    } else if (!found_) {
        // A link rather than a bordered button: small, flat, in the accent.
        auto *guide = new InstallGuideButton(provider_, accent, std::nullopt, this);
        guide->setFlat(true);
        guide->setFont(UIFont::system(9.5, QFont::DemiBold));
        guide->setCursor(Qt::PointingHandCursor);
        guide->setIconSize(QSize(SymbolLabel::pixelSize(9.5), SymbolLabel::pixelSize(9.5)));
        // The accent goes in as name(), which is #RRGGBB, so any transparency in it is dropped
        // here.
        guide->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; background: transparent; "
                                            "color: %1; }")
                                 .arg(accent.name()));
        row->addWidget(guide, 0, Qt::AlignVCenter);
    }
}

} // namespace korvane
