#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// The kind of work a planned project's workstream does: user-interface work,
// text and content work, or general work. Stored and compared by its text
// value ("ui", "text", "general").
enum class WorkstreamKind { Ui, Text, General };

QString workstreamKindName(WorkstreamKind kind);
std::optional<WorkstreamKind> workstreamKindFromName(QStringView name);

} // namespace korvane
