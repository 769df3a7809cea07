#include "Services/AgentToolScreen.h"

#include <algorithm>

namespace korvane {

const QList<AgentToolScreen> &AgentToolScreen::all() {
    static const QList<AgentToolScreen> kTools{
        {
            QStringLiteral("claude"),
            QStringLiteral("Claude"),
            // "❯ " between two rules today; "> " inside a rounded box before.
            QStringLiteral("\u276F>"),
            {QStringLiteral("for shortcuts"), QStringLiteral("to cycle"), QStringLiteral("bypass permissions"),
             QStringLiteral("auto mode"), QStringLiteral("accept edits"), QStringLiteral("plan mode"),
             QStringLiteral("context left"), QStringLiteral("manual mode on")},
            {QStringLiteral("trust this folder"), QStringLiteral("do you trust the files"),
             QStringLiteral("quick safety check")},
            {QStringLiteral("yes, i trust this folder"), QStringLiteral("yes, proceed")},
            {QStringLiteral("choose the text style")},
            {QStringLiteral("try \""), QStringLiteral("resend your message to try again")},
        },
        {
            QStringLiteral("codex"),
            QStringLiteral("Codex"),
            // A bare "› " line, its hints under it.
            QStringLiteral("\u203A"),
            {QStringLiteral("for shortcuts"), QStringLiteral("context left"), QStringLiteral("for agents"),
             QStringLiteral("to view"), QStringLiteral("default \u00B7")},
            // Its question about a folder asks to allow work without
            // approval: never the app's to answer.
            {},
            {},
            {},
            {QStringLiteral("ask codex to do anything"), QStringLiteral("explain this codebase"),
             QStringLiteral("summarize recent commits"), QStringLiteral("implement {feature}"),
             QStringLiteral("find and fix a bug in @filename"), QStringLiteral("write tests for @filename"),
             QStringLiteral("improve documentation in @filename"), QStringLiteral("run /review on my current changes")},
        },
        {
            QStringLiteral("gemini"),
            QStringLiteral("Gemini"),
            // "> " between two rules of half blocks, or in a rounded box.
            QStringLiteral(">*!"),
            {QStringLiteral("sandbox"), QStringLiteral("context left"), QStringLiteral("for shortcuts"),
             QStringLiteral("/model")},
            {QStringLiteral("do you trust the files in this folder"), QStringLiteral("do you trust this folder")},
            {QStringLiteral("trust folder")},
            {},
            {QStringLiteral("type your message or @path/to/file")},
        },
    };
    return kTools;
}

const AgentToolScreen *AgentToolScreen::find(const QString &toolID) {
    const QList<AgentToolScreen> &tools = all();
    const auto found =
        std::find_if(tools.begin(), tools.end(), [&](const AgentToolScreen &tool) { return tool.toolID == toolID; });
    return found == tools.end() ? nullptr : &*found;
}

} // namespace korvane
