#pragma once

#include "Services/CLIProvider.h"

#include <QPushButton>

#include <optional>

namespace korvane {

// "Install Guide" with its outward arrow: hands the tool's guide address to
// the desktop's browser. Bordered, or filled with `prominentTint` (white
// text) where it is the row's call to action. An address that does not
// parse leaves the button disabled.
class InstallGuideButton : public QPushButton {
    Q_OBJECT
public:
    InstallGuideButton(const CLIProvider &provider, const QColor &ink, const std::optional<QColor> &prominentTint,
                       QWidget *parent = nullptr);

    // The tool's guide, or nothing when its address is not a valid URL.
    static std::optional<QUrl> guideURL(const CLIProvider &provider);
};

} // namespace korvane
