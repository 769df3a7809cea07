#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace korvane {

class SessionStore;
class TerminalViewModel;

// Asks once before a close or a quit the user started ends work still
// running in a terminal, as desktop terminals do. Closes made by a run, a
// goal, the dashboard or the test harness, and a quit from outside, never
// come through here.
namespace RunningWorkQuestion {

// The question's text for the programs found running: the program by name,
// or how many there are.
QString text(const QStringList &programs);

// While a question is up, neither below goes ahead nor asks again.

// Runs `close` at once when no program other than its shell runs in the
// session's terminal; otherwise asks in a sheet over the window of `parent`
// (the application's window when it has none), and runs it only on "Close".
void confirmClose(QWidget *parent, const TerminalViewModel &session, std::function<void()> close);

// The same for quitting: every session's terminal counts, and while an
// autonomous run is on, its question covers the whole run.
void confirmQuit(QWidget *parent, const SessionStore &store, std::function<void()> quit);

} // namespace RunningWorkQuestion

} // namespace korvane
