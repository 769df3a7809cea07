#pragma once
// Temporary stand-in until the shared module lands; removed before merging.
#include <QDir>
#include <QString>
#include <optional>
#include <unistd.h>
namespace korvane {
inline std::optional<QString> runtimeDirectory() {
    QString p = QStringLiteral("/tmp/korvane-%1").arg(::getuid());
    QDir().mkpath(p);
    return p;
}
}
