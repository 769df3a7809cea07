/*
 * Gives each action kind its stored text from a compile-time table and hands out one shared blank
 * activity.
 */
#include "Services/WorkerActivity.h"

#include "Services/EnumNames.h"

namespace korvane {

namespace {

constexpr EnumNames<ActionKind, 8> kActionKindNames{{{
    {ActionKind::Read, u"read"},
    {ActionKind::Edit, u"edit"},
    {ActionKind::Shell, u"shell"},
    {ActionKind::Search, u"search"},
    {ActionKind::Task, u"task"},
    {ActionKind::Web, u"web"},
    {ActionKind::Plan, u"plan"},
    {ActionKind::Other, u"other"},
}}};

} // namespace

QString actionKindName(ActionKind kind) {
    return kActionKindNames.name(kind);
}

// Built on first use and kept until the program ends, so callers may hold the reference.
const WorkerActivity &WorkerActivity::empty() {
    static const WorkerActivity nothing;
    return nothing;
}

} // namespace korvane
