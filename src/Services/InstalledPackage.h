#pragma once

#include "Services/CLIProvider.h"

#include <QString>

namespace korvane {

// Whether `command` is the launcher that an installed npm package of the tool
// declares: it resolves (through its links) to a file inside a package folder
// whose package.json names one of the tool's packages and lists that very
// file as the tool's command. Only files are read; nothing is run, so a tool
// that takes many seconds to start is known at once.
bool isInstalledPackageCommand(const QString &command, const CLIProvider &provider);

} // namespace korvane
