/*
 * Translates workstream kinds to their stored text and back through one table, so both directions
 * agree; changing a text breaks the match with values already stored.
 */
#include "Services/WorkstreamKind.h"

#include "Services/EnumNames.h"

namespace korvane {

namespace {

constexpr EnumNames<WorkstreamKind, 3> kWorkstreamKindNames{{{
    {WorkstreamKind::Ui, u"ui"},
    {WorkstreamKind::Text, u"text"},
    {WorkstreamKind::General, u"general"},
}}};

} // namespace

QString workstreamKindName(WorkstreamKind kind) {
    return kWorkstreamKindNames.name(kind);
}

std::optional<WorkstreamKind> workstreamKindFromName(QStringView name) {
    return kWorkstreamKindNames.value(name);
}

} // namespace korvane
