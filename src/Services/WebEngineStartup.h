#pragma once

namespace korvane {

// The browser engine shares its OpenGL contexts with the application's
// windows; the attribute must be set before the QApplication is made, by
// every main that may show a web pane.
void prepareWebEngineBeforeApplication();

// Called before the first web page is made, when the engine's processes
// start. As root the engine's sandbox cannot run, so it is switched off
// then, and only then.
void prepareWebEngineProcesses();

} // namespace korvane
