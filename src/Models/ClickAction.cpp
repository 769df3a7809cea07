/*
 * Converts click kinds to their text names and back through one shared table, so the two
 * directions cannot drift apart.
 */
#include "Models/ClickAction.h"

#include "Services/EnumNames.h"

namespace korvane {

namespace {

constexpr EnumNames<ClickKind, 3> kClickKindNames{{{
    {ClickKind::click, u"click"},
    {ClickKind::doubleClick, u"doubleClick"},
    {ClickKind::rightClick, u"rightClick"},
}}};

} // namespace

QString clickKindName(ClickKind kind) {
    return kClickKindNames.name(kind);
}

std::optional<ClickKind> clickKindFromName(QStringView name) {
    return kClickKindNames.value(name);
}

} // namespace korvane
