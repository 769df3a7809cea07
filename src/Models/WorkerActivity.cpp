/*
 * Maps each action kind to a fixed lowercase name and back, and supplies one shared empty
 * activity.
 */
#include "Models/WorkerActivity.h"

namespace korvane {

QString actionKindName(ActionKind kind) {
    switch (kind) {
    case ActionKind::Read:
        return QStringLiteral("read");
    case ActionKind::Edit:
        return QStringLiteral("edit");
    case ActionKind::Shell:
        return QStringLiteral("shell");
    case ActionKind::Search:
        return QStringLiteral("search");
    case ActionKind::Task:
        return QStringLiteral("task");
    case ActionKind::Web:
        return QStringLiteral("web");
    case ActionKind::Plan:
        return QStringLiteral("plan");
    case ActionKind::Other:
        return QStringLiteral("other");
    }
    // Reached only by a value outside the listed kinds, such as a cast integer.
    return QStringLiteral("other");
}

// Compares with actionKindName(), so both directions agree; the match is case-sensitive, and
// "Read" gives nothing. A new kind must join this list too.
std::optional<ActionKind> actionKindFromName(QStringView name) {
    for (ActionKind kind : {ActionKind::Read, ActionKind::Edit, ActionKind::Shell, ActionKind::Search,
                            ActionKind::Task, ActionKind::Web, ActionKind::Plan, ActionKind::Other}) {
        if (actionKindName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

const WorkerActivity &WorkerActivity::empty() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const WorkerActivity nothing;
    return nothing;
}

} // namespace korvane

