/*
 * Converts layouts to their stored names and back through one table, so the two directions cannot
 * drift apart.
 */
#include "Models/SplitLayout.h"

#include "Services/EnumNames.h"

namespace korvane {

namespace {

// Renaming an entry leaves text stored under the old name unmatched.
constexpr EnumNames<SplitLayout, 5> kSplitLayoutNames{{{
    {SplitLayout::single, u"single"},
    {SplitLayout::halfHorizontal, u"halfHorizontal"},
    {SplitLayout::halfVertical, u"halfVertical"},
    {SplitLayout::quad, u"quad"},
    {SplitLayout::custom, u"custom"},
}}};

} // namespace

QString rawValue(SplitLayout layout) {
    return kSplitLayoutNames.name(layout);
}

std::optional<SplitLayout> splitLayoutFromRawValue(QStringView raw) {
    return kSplitLayoutNames.value(raw);
}

} // namespace korvane
