#include "Models/SplitLayout.h"

namespace korvane {

QString rawValue(SplitLayout layout) {
    switch (layout) {
    case SplitLayout::single:
        return QStringLiteral("single");
    case SplitLayout::halfHorizontal:
        return QStringLiteral("halfHorizontal");
    case SplitLayout::halfVertical:
        return QStringLiteral("halfVertical");
    case SplitLayout::quad:
        return QStringLiteral("quad");
    case SplitLayout::custom:
        return QStringLiteral("custom");
    }
    return {};
}

std::optional<SplitLayout> splitLayoutFromRawValue(QStringView raw) {
    for (SplitLayout layout : allSplitLayouts) {
        if (raw == rawValue(layout)) {
            return layout;
        }
    }
    return std::nullopt;
}

} // namespace korvane
