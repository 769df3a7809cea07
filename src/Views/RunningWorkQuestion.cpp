#include "Views/RunningWorkQuestion.h"

#include "Models/AFKMode.h"
#include "Models/ForegroundProgram.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Views/RootView.h"

namespace korvane::RunningWorkQuestion {

namespace {

// The question goes up as a sheet inside the window; with no window to
// show it in, nothing that would end work is done.
void ask(QWidget *parent, const QString &title, const QString &body, const QString &confirm,
         std::function<void()> proceed) {
    if (RootView *root = RootView::of(parent)) {
        root->ask({title, body, confirm, std::move(proceed)});
    }
}

// While a question is up, no close or quit goes ahead before it is
// answered, even one that would ask nothing: the question keeps the
// keyboard and the request is dropped.
bool questionUp(QWidget *parent) {
    RootView *root = RootView::of(parent);
    if (root == nullptr || !root->isAsking()) {
        return false;
    }
    root->ask({});
    return true;
}

} // namespace

QString text(const QStringList &programs) {
    if (programs.size() == 1) {
        return QStringLiteral("\u201C%1\u201D is running.").arg(programs.first());
    }
    return QStringLiteral("%1 programs are running.").arg(programs.size());
}

void confirmClose(QWidget *parent, const TerminalViewModel &session, std::function<void()> close) {
    if (questionUp(parent)) {
        return;
    }
    const std::optional<QString> program = foregroundProgram(session);
    if (!program) {
        close();
        return;
    }
    ask(parent, QStringLiteral("Close this terminal?"),
        text({*program}) + QStringLiteral(" Closing the terminal ends it."), QStringLiteral("Close"), std::move(close));
}

void confirmQuit(QWidget *parent, const SessionStore &store, std::function<void()> quit) {
    if (questionUp(parent)) {
        return;
    }
    if (store.afk().isRunning()) {
        ask(parent, QStringLiteral("Quit Korvane?"),
            QStringLiteral("Autonomous mode is running. Quitting ends the run and its terminals."),
            QStringLiteral("Quit"), std::move(quit));
        return;
    }
    const QStringList programs = foregroundPrograms(store.sessions());
    if (programs.isEmpty()) {
        quit();
        return;
    }
    ask(parent, QStringLiteral("Quit Korvane?"),
        text(programs) +
            (programs.size() == 1 ? QStringLiteral(" Quitting ends it.") : QStringLiteral(" Quitting ends them.")),
        QStringLiteral("Quit"), std::move(quit));
}

} // namespace korvane::RunningWorkQuestion
