// The goal engine's activity summary: a look at a terminal's screen, told
// back as a few bullet lines.
#include "Services/GoalEngine.h"

#include "Services/Text.h"

namespace korvane {

namespace {

// The first limit bounds what the model is shown, the other two what is kept of its answer. Six
// lines leave some room above the 2 to 4 bullets the prompt asks for.
constexpr int kSummaryOutputCharacters = 2000;
constexpr int kSummaryMaxLines = 6;
constexpr int kSummaryMaxCharacters = 600;

} // namespace

// Shared wording: both summarizePrompt and supervisePrompt include it, so a change here alters
// what both ask of the model.
QString GoalEngine::writingStyle() {
    return QStringLiteral("WRITING STYLE for any text a person will read: plain, direct sentences. Do NOT use em "
                          "dashes or en dashes (\u2014 \u2013); use a period, comma, or colon instead. No filler and "
                          "no hedging.");
}

// The output is cut from the front, so the model sees the newest 2000 characters, which tell best
// what the session is doing now.
QString GoalEngine::summarizePrompt(const QString &recentOutput, const QString &workingDirectory) {
    return QStringLiteral("You are OBSERVING an autonomous coding session in ") + workingDirectory +
           QStringLiteral(". Do NOT take any\naction, edit any file, or type anything to the session \u2014 only look "
                          "and report.\n\nRecent session output:\n---\n") +
           text::suffixCharacters(recentOutput, kSummaryOutputCharacters) +
           QStringLiteral("\n---\n\n"
                          "Summarize for someone who stepped away, as 2 to 4 BULLET POINTS. Start every line with\n"
                          "\"- \" and nothing else. Each bullet is one short, concrete fact: what it is working on "
                          "now,\n"
                          "what it has finished, and whether it is stuck or progressing. No heading, no preamble, no\n"
                          "paragraph \u2014 bullets only.\n\n") +
           writingStyle();
}

// Lines are limited first, then characters, so maxChars applies to the lines that remain.
// QList::mid takes a length of -1 as "up to the end", which is why a negative maxLines is raised
// to 0 and keeps no line instead of all of them.
QString GoalEngine::clampSummary(const QString &text, int maxLines, int maxChars) {
    return text::cutMarked(text::splitAtLineFeeds(text).mid(0, std::max(maxLines, 0)).join(u'\n'), maxChars);
}

QFuture<std::optional<QString>> GoalEngine::summarizeActivity(const QString &recentOutput,
                                                              const QString &workingDirectory) const {
    // The continuation captures nothing and calls only static helpers, so it does not need the
    // engine to be alive when the reply arrives.
    return askForText(ModelCall::with(summarizePrompt(recentOutput, workingDirectory),
                                      modelCallIndex::summarizeActivity, workingDirectory))
        .then([](const std::optional<QString> &reply) -> std::optional<QString> {
            if (!reply) {
                return std::nullopt;
            }
            // Trimming comes before the line limit, so blank lines ahead of the first bullet do
            // not use up any of the six. A reply of whitespace alone counts as no summary.
            const QString trimmed = text::trimmedWhitespace(*reply);
            if (trimmed.isEmpty()) {
                return std::nullopt;
            }
            return clampSummary(trimmed, kSummaryMaxLines, kSummaryMaxCharacters);
        });
}

} // namespace korvane
