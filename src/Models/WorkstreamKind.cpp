/*
 * Converts a WorkstreamKind to its lower-case name and back, the lookup by name going through
 * workstreamKindName() so that the two agree.
 */
#include "Models/WorkstreamKind.h"

namespace korvane {

QString workstreamKindName(WorkstreamKind kind) {
    switch (kind) {
    case WorkstreamKind::Ui:
        return QStringLiteral("ui");
    case WorkstreamKind::Text:
        return QStringLiteral("text");
    case WorkstreamKind::General:
        return QStringLiteral("general");
    }
    // A value that none of the cases names reads as general.
    return QStringLiteral("general");
}

std::optional<WorkstreamKind> workstreamKindFromName(QStringView name) {
    for (WorkstreamKind kind : {WorkstreamKind::Ui, WorkstreamKind::Text, WorkstreamKind::General}) {
        if (workstreamKindName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace korvane
