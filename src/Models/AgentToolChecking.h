#pragma once

#include "Services/CLIProvider.h"

#include <QList>
#include <QString>

namespace korvane {

// A tool whose identity check is still under way (its probe ran out of time
// and is asked again in the background) is not a missing tool: the screens
// say it is being checked, and a start that needs a tool waits for it.
namespace AgentToolChecking {

// No executable known for the tool yet, and one may still be.
bool isChecking(const CLIDetection &detection);
// The first detection of `provider` is still being checked.
bool isChecking(const QList<CLIDetection> &detections, const CLIProvider &provider);
// The tools still being checked, in the detections' order.
QList<CLIProvider> checkingProviders(const QList<CLIDetection> &detections);
// What a screen says meanwhile, naming each tool by its command:
// "checking gemini…", "checking codex, gemini…".
QString checkingText(const QList<CLIProvider> &providers);

} // namespace AgentToolChecking

} // namespace korvane
