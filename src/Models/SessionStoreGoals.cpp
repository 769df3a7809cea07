// The hub bringing a past goal back from the home page.
#include "Models/SessionStore.h"

namespace korvane {

void SessionStore::reopenGoalFromHome(const GoalRecord &record) {
    setHomeVisible(false);
    TerminalViewModel *session = newSession();
    select(session->id());
    session->setMode(AppMode::goal);
    session->setGoal(record.goal);
}

} // namespace korvane
