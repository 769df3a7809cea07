#include "Services/ClickSynthesizer.h"

#include "Services/Text.h"

#include <cmath>

namespace korvane::ClickSynthesizer {

namespace {

bool isFraction(double value) {
    return std::isfinite(value) && value >= 0 && value <= 1;
}

} // namespace

bool isExecutable(const ClickAction &action) {
    return !text::trimmedSpacesAndTabs(QStringView(action.label)).isEmpty() && isFraction(action.normX) &&
           isFraction(action.normY);
}

} // namespace korvane::ClickSynthesizer
