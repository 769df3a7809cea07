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
            // "API Error: 529 …" once it gave up; a usage limit ends the turn
            // too.
            {QStringLiteral("api error"), QStringLiteral("claude ai usage limit reached"),
             QStringLiteral("claude usage limit reached"), QStringLiteral("you've hit your limit")},
            // Its working line while it retries: "500 … · retrying in 18s ·
            // attempt 6/10".
            {QStringLiteral("retrying in")},
            QStringLiteral("\u25CF\u23FA"),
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
            // "■ stream disconnected before completion: …", "■ unexpected
            // status 500 …" once it gave up.
            {QStringLiteral("stream disconnected"), QStringLiteral("unexpected status"),
             QStringLiteral("exceeded retry limit"), QStringLiteral("you've hit your usage limit")},
            // "• Reconnecting... 3/5 (1s • esc to interrupt)" over the reason.
            {QStringLiteral("reconnecting...")},
            QStringLiteral("\u2022"),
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
            // "✕ [API Error: …]"; a spent quota is said in words of its own.
            {QStringLiteral("api error"), QStringLiteral("you have reached your daily"),
             QStringLiteral("quota exceeded")},
            // "Trying to reach gemini-2.5-pro (Attempt 2/10)".
            {QStringLiteral("trying to reach")},
            QStringLiteral("\u2726"),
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
