// A session as one worker among the autonomous run's terminals: the brief
// that keeps its agent to its role, the role and model it shows, and text the
// run relays to its agent.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/Text.h"

namespace korvane {

namespace {

// The role paragraphs, keyed by the routing table's role labels.
QString roleParagraph(const QString &role) {
    // Labels are compared exactly, case included; one that differs in any character gets the
    // general paragraph at the end.
    if (role == QStringLiteral("text & content")) {
        return QStringLiteral(
            "You are the CONTENT agent. Your only job is to write the copy, text and data files that the other "
            "terminals consume (content.json, menu data, headlines, microcopy). Do NOT build or edit application "
            "code, components, styling or the 3D scene; other agents own those. Produce the content files, confirm "
            "their paths so the others can import them, and stop there.");
    }
    if (role == QStringLiteral("web frontend")) {
        return QStringLiteral(
            "You are the FRONTEND agent. Your only job is to build the UI: components, layout, styling and routing. "
            "Consume the content and data files and the state and logic that the other terminals produce by "
            "importing them; do not invent your own copy or reimplement the backend, the state or the 3D scene. Do "
            "not edit content files or backend logic.");
    }
    if (role == QStringLiteral("logic & backend")) {
        return QStringLiteral(
            "You are the LOGIC/BACKEND agent. Your only job is the data model, state, cart and checkout logic, APIs, "
            "and the 3D/WebGL scene code as assigned. Do not write the marketing copy or content (the content agent "
            "owns that) and do not build the presentational UI shell (the frontend agent owns that).");
    }
    // An unknown role is still told to keep to its own work, so roleScopedBrief has a paragraph to
    // start with for any label.
    return QStringLiteral("Stay strictly within your assigned workstream; other terminals own the rest.");
}

} // namespace

// Puts the role's limits before the task and the rules for sharing files after it. Only spaces and
// tabs at the ends of the instruction are trimmed; line breaks inside it remain, and
// sendAFKKickoff flattens them when the brief is sent.
QString TerminalViewModel::roleScopedBrief(const QString &role, const QString &roleInstruction) {
    return roleParagraph(role) + QStringLiteral(" Your assigned task: ") + text::trimmedSpacesAndTabs(roleInstruction) +
           QStringLiteral(". Coordinate via the shared files \u2014 when you produce something another terminal needs, "
                          "name its path. Keep going without waiting for me, but do NOT do another terminal's work.");
}

// Signals only a real change. No role and an empty role are different values here, so going from
// one to the other signals too.
void TerminalViewModel::setRunningRole(const std::optional<QString> &role) {
    if (runningRole_ != role) {
        runningRole_ = role;
        emit runningRoleChanged();
    }
}

// Setting nullopt lets the next kickoffProject fill the label in from its launch command; a label
// set here beforehand is kept by it.
void TerminalViewModel::setRunningModelLabel(const std::optional<QString> &label) {
    if (runningModelLabel_ != label) {
        runningModelLabel_ = label;
        emit runningModelLabelChanged();
    }
}

// The flag is separate from the folder because a project launch without a known folder matters
// too: modelFolder then turns to lastClaudeCwd_ before workingDir_.
void TerminalViewModel::noteProjectLaunch(const std::optional<QString> &folder) {
    launchedProject_ = true;
    projectFolder_ = folder;
}

// Folder given to model calls such as the supervision request. Outside a project launch it is
// workingDir_, even when lastClaudeCwd_ is set.
QString TerminalViewModel::modelFolder() const {
    if (!launchedProject_) {
        return workingDir_;
    }
    if (projectFolder_) {
        return *projectFolder_;
    }
    return lastClaudeCwd_.value_or(workingDir_);
}

// Asks the shell where it is now, regardless of any project folder, and falls back on workingDir_
// when the shell gives no answer.
QString TerminalViewModel::shellFolder() const {
    return bridge_->shellWorkingDirectory().value_or(workingDir_);
}

} // namespace korvane
