#pragma once

#include "Services/AgentToolError.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// What kind of work a tool step on an agent's screen does. Stored and
// compared by its text value.
enum class ActionKind { Read, Edit, Shell, Search, Task, Web, Plan, Other };

QString actionKindName(ActionKind kind);

// One tool step seen on an agent's screen, such as Bash(npm test).
struct ActivityAction {
    QString tool;
    QString detail;
    ActionKind kind = ActionKind::Other;

    friend bool operator==(const ActivityAction &, const ActivityAction &) = default;
};

// A sub-agent the agent delegated work to.
struct WorkflowAgent {
    QString label;
    // Only the newest agent, and only while the agent is thinking.
    bool active = false;

    friend bool operator==(const WorkflowAgent &, const WorkflowAgent &) = default;
};

// What an agent is doing, read from its terminal screen.
struct WorkerActivity {
    QString headline;
    // The newest tool steps, oldest first, at most 6.
    QList<ActivityAction> actions;
    qint64 tokenEstimate = 0;
    std::optional<qint64> elapsedSeconds;
    // Delegated sub-agents, oldest first, at most 12.
    QList<WorkflowAgent> agents;
    bool isWorkflow = false;
    bool isThinking = false;
    // Share of the context window in use, 0 to 100.
    std::optional<int> contextPercent;
    bool claudeInputActive = false;
    // The tool reports that a request to its model failed: the headline
    // names the tool and gives its words, and the screen shows no work, even
    // while the tool retries.
    std::optional<AgentToolError> error;

    // Nothing known: the value of a session before its first reading and
    // after its shell exited.
    static const WorkerActivity &empty();

    friend bool operator==(const WorkerActivity &, const WorkerActivity &) = default;
};

} // namespace korvane
