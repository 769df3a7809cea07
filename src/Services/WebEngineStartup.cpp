/*
 * Sets process-wide Qt state for the browser engine; a sandbox variable already in the
 * environment, whatever its value, is kept.
 */
#include "Services/WebEngineStartup.h"

#include <QCoreApplication>

#include <unistd.h>

namespace korvane {

void prepareWebEngineBeforeApplication() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void prepareWebEngineProcesses() {
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

} // namespace korvane
