#pragma once

#include "Services/WorkstreamKind.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace korvane {

// One parallel workstream of a planned project.
struct ProjectWorkstream {
    QString instruction; // trimmed, never empty, at most 300 characters
    WorkstreamKind kind = WorkstreamKind::General;

    bool operator==(const ProjectWorkstream &) const = default;
};

// The model's plan for a project before anything launches.
struct ProjectPlan {
    // Where the finished project is verified: in a browser, on the iOS
    // Simulator, on the Android emulator, or nowhere visual. Stored by its
    // case name.
    enum class Device { none, simulator, emulator, web };

    QString planDoc;                  // the milestone plan, at most 1,200 characters
    QList<ProjectWorkstream> streams; // 1 to 4
    QStringList tests;                // 0 to 5 acceptance tests, each at most 160 characters
    Device device = Device::none;

    bool operator==(const ProjectPlan &) const = default;
};

QString projectDeviceName(ProjectPlan::Device device);
std::optional<ProjectPlan::Device> projectDeviceFromName(QStringView name);

} // namespace korvane
