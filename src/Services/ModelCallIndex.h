#pragma once

// How each model call of the goal engine and of the autonomous work runs:
// the most agent turns, whether the agent may use its tools, and how long
// the call may take. Tools stay off unless the call truly needs them.
namespace korvane::modelCallIndex {

struct Limits {
    int maxTurns = 2;
    bool allowTools = false;
    double timeoutSeconds = 0;
    // The agent may read files and do nothing else, without being asked.
    bool onlyReadTool = false;
};

// Window coaching from the accessibility tree, and from a screenshot file
// that the agent must open with its reading tool. The screenshot's pixels
// and the window's title are any program's to draw: no other tool.
inline constexpr Limits coachViaTree{2, false, 180};
inline constexpr Limits coach{8, false, 180, true};
// The finished-site self-test.
inline constexpr Limits selfTestWebFeatures{2, false, 45};
// Routing one request to several terminals.
inline constexpr Limits splitInstructions{2, false, 180};
// Planned projects.
inline constexpr Limits clarifyingQuestions{2, false, 40};
inline constexpr Limits planProject{2, false, 45};
// A look at a terminal for someone who stepped away. It only describes the
// screen: one turn, no tools. Screen text can be written by any program, so
// it must not be able to steer an agent that may act.
inline constexpr Limits summarizeActivity{1, false, 60};
// Editing or building a site in its project folder.
inline constexpr Limits improveWebsite{20, true, 180};
// Supervising one terminal: the model builds, runs tests and reads files.
inline constexpr Limits supervision{15, true, 180};
// A goal split into ordered tasks.
inline constexpr Limits taskDecomposition{2, false, 180};
// The verification baseline and the task-plan advance.
inline constexpr Limits verificationCommand{2, false, 40};
inline constexpr Limits doneWhen{2, false, 40};
// Grading one claim of done.
inline constexpr Limits grade{2, false, 60};

} // namespace korvane::modelCallIndex
