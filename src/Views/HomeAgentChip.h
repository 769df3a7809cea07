#pragma once

#include "Services/CLIProvider.h"
#include "Views/RoundedPlate.h"
#include "Views/Theme.h"

namespace korvane {

// One agent tool in the home page's detected-agents panel: a green tick,
// the name and the default model's badge when the tool was found; a dashed
// circle, the name in the secondary colour and a link to the installation
// guide when it was not. A tool with only its configuration left (no
// executable) counts as not found.
class HomeAgentChip : public RoundedPlate {
    Q_OBJECT
public:
    HomeAgentChip(const CLIDetection &detection, const Theme &theme, QWidget *parent = nullptr);

    const CLIProvider &provider() const { return provider_; }
    bool isFound() const { return found_; }

private:
    CLIProvider provider_;
    bool found_;
};

} // namespace korvane
