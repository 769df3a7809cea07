// The goal engine's web-app calls: the self-test that judges a finished site
// from its live page, and the edit that changes or builds a site in its
// project folder.
#include "Services/GoalEngine.h"

#include "Services/Text.h"

#include <QDir>
#include <QFileInfo>

namespace korvane {

namespace {

// The first three limits shape the self-test prompt: the brief, the number of acceptance tests and
// the page summary.
constexpr int kWebAppBriefCharacters = 600;
constexpr int kMaxPromptTests = 8;
constexpr int kPageSummaryCharacters = 2500;
// These four bound what is kept of the self-test reply. More features are accepted than tests are
// listed in the prompt, as the model also judges features named only in the request.
constexpr int kMaxFeatures = 12;
constexpr int kFeatureNameCharacters = 80;
constexpr int kNoteCharacters = 160;
constexpr int kFixBriefCharacters = 800;
// The last three bound what goes into the website prompts: the request in both, the page title and
// address only when a site already exists.
constexpr int kEditRequestCharacters = 500;
constexpr int kPageTitleCharacters = 100;
constexpr int kAddressCharacters = 200;

// One feature as it was read, with absent fields still absent, so that all reading is finished
// before selfTest starts choosing and shortening.
struct RawFeature {
    std::optional<QString> name;
    std::optional<bool> passed;
    std::optional<QString> note;
};

// Unlike a supervision reply, one without content is not filled up with defaults: if no named
// feature remains, the page has not been judged and there is no result.
std::optional<SelfTestResult> selfTest(const StrictJsonRecord &reply) {
    QList<RawFeature> raw;
    for (const StrictJsonRecord &entry :
         reply.records(QStringLiteral("features")).value_or(QList<StrictJsonRecord>())) {
        // Every entry is read here, even a thirteenth that is cut off below, so a wrong type in it
        // still counts against the reply.
        raw.append({entry.string(QStringLiteral("name")), entry.boolean(QStringLiteral("passed")),
                    entry.string(QStringLiteral("note"))});
    }
    // Read ahead of the early return below, together with the features, so its type is looked at
    // even when no feature is usable.
    const auto fixBrief = reply.string(QStringLiteral("fixBrief"));

    SelfTestResult result;
    // The first twelve are looked at before any is dropped.
    for (const RawFeature &entry : raw.mid(0, kMaxFeatures)) {
        const QString name = text::trimmedWhitespace(entry.name.value_or(QString()));
        if (!name.isEmpty()) {
            // A feature without a verdict counts as failed, in line with the prompt's rule that
            // what cannot be confirmed fails. {"name":"Menu"} alone becomes a failed "Menu" with
            // an empty note.
            result.features.append({text::prefixCharacters(name, kFeatureNameCharacters), entry.passed.value_or(false),
                                    text::prefixCharacters(entry.note.value_or(QString()), kNoteCharacters)});
        }
    }
    // Reached with an empty or missing list, and also when the first twelve all lack a name, even
    // if a later one has one.
    if (result.features.isEmpty()) {
        return std::nullopt;
    }
    // Kept whether or not a feature failed, so callers should go by the features' verdicts and not
    // by this text being empty.
    result.fixBrief =
        text::prefixCharacters(text::trimmedWhitespace(fixBrief.value_or(QString())), kFixBriefCharacters);
    return result;
}

} // namespace

// Without tests the block stays empty and its heading is left out too. The page summary keeps its
// beginning, not its end as terminal output does, because it describes one page and is not a log
// whose newest part matters most.
QString GoalEngine::selfTestPrompt(const QString &brief, const QStringList &tests, const QString &pageSummary) {
    QString testBlock;
    if (!tests.isEmpty()) {
        QStringList lines;
        // The first eight tests are listed, each in full; the rest are left out without a note to
        // the model.
        for (const QString &test : tests.mid(0, kMaxPromptTests)) {
            lines << QStringLiteral("- ") + test;
        }
        testBlock = QStringLiteral("\nAcceptance tests to check:\n") + lines.join(u'\n');
    }
    return QStringLiteral(
               "You are QA-testing a finished web app against what the user asked for. Below are the request as "
               "the user first gave it, its acceptance tests, and a summary of the ACTUAL live rendered page (title, "
               "visible text, element counts, section headings, whether a WebGL/3D canvas is active, and the count "
               "of uncaught JS errors).\n"
               "Decide, feature by feature, whether the request is genuinely met. Be strict and concrete:\n"
               "- Every distinct feature or section the user named must be PRESENT in the page (check headings, "
               "text and element counts). A requested section that is absent fails.\n"
               "- If the user asked for 3D or an interactive or animated experience, a real WebGL canvas must be "
               "active (webgl:true and a canvas present). A flat image or an empty canvas fails.\n"
               "- Interactive features (menu, form, cart, filters and the like) must have the matching elements "
               "(buttons, inputs, forms). Missing controls fail.\n"
               "- Any uncaught JS error on load fails the feature \"loads cleanly\".\n"
               "- Judge only from the evidence. Mark failed whatever you cannot confirm is present.\n\n"
               "ORIGINAL REQUEST: ") +
           clampGoal(brief, kWebAppBriefCharacters) + testBlock +
           QStringLiteral("\n\nLIVE PAGE SUMMARY (JSON):\n---\n") +
           text::prefixCharacters(pageSummary, kPageSummaryCharacters) +
           QStringLiteral("\n---\n\nRespond with ONLY JSON, no markdown:\n"
                          "{\"features\":[{\"name\":\"the feature\",\"passed\":true|false,\"note\":\"what you saw / "
                          "why it failed\"}],\"fixBrief\":\"if any failed: a concrete, actionable instruction for the "
                          "coding agent to add/fix exactly those features (name them); empty string if all "
                          "passed\"}");
}

// Uses the same reader as selfTestWebFeatures, so a given reply leads to the same verdicts by
// either way.
std::optional<SelfTestResult> GoalEngine::parseSelfTest(const QString &json) {
    return readJSONObject<SelfTestResult>(json, selfTest);
}

QFuture<std::optional<SelfTestResult>> GoalEngine::selfTestWebFeatures(const QString &brief, const QStringList &tests,
                                                                       const QString &pageSummary) const {
    return askForJSON<SelfTestResult>(
        ModelCall::with(selfTestPrompt(brief, tests, pageSummary), modelCallIndex::selfTestWebFeatures), selfTest);
}

// Picks between two tasks: change the site that is there, or build one from nothing. Title and
// address appear only in the first, as a new site has no page to show. Both end by asking for one
// short line, which websiteEditLine then picks out of the reply.
QString GoalEngine::websiteBuilderPrompt(const QString &userPrompt, const QString &pageTitle, const QString &url,
                                         bool hasExistingSite) {
    // Shortened once, ahead of the branch, so both prompts carry the same request.
    const QString request = clampGoal(userPrompt, kEditRequestCharacters);
    if (hasExistingSite) {
        return QStringLiteral("You are improving a website whose source lives in the current directory.\n"
                              "The page currently open in a live preview is \"") +
               sanitizePromptValue(pageTitle, kPageTitleCharacters) + QStringLiteral("\" (") +
               sanitizePromptValue(url, kAddressCharacters) + QStringLiteral(").\n\nThe user wants this change: \"") +
               request +
               QStringLiteral("\"\n\n"
                              "Edit the site's source files in place to make that change. Work only within this "
                              "directory.\n"
                              "Keep the edits focused and valid, and do not break the page.\n"
                              "After editing, reply with ONE short line (\u2264 15 words) summarizing what you "
                              "changed \u2014 no markdown.");
    }
    return QStringLiteral("You are building a website from scratch in the current (empty) directory.\n\n"
                          "The user wants: \"") +
           request +
           QStringLiteral("\"\n\n"
                          "Create the necessary files, starting with an index.html, and add CSS and JS as needed.\n"
                          "Use plain, valid, self-contained files that render when opened directly in a browser.\n"
                          "No build step and no external dependencies.\n"
                          "Work only within this directory.\n"
                          "After creating them, reply with ONE short line (\u2264 15 words) summarizing what you "
                          "built \u2014 no markdown.");
}

// Searches from the end because the prompt asks for the summary after the work is done. "Reading
// files\nMade the header blue\n\n" gives "Made the header blue". The result is never empty: a
// reply of blank lines gets a fixed sentence that fits the task.
QString GoalEngine::websiteEditLine(const QString &reply, bool hasExistingSite) {
    const QStringList lines = text::splitAtLineFeeds(reply);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString trimmed = text::trimmedSpacesAndTabs(*line);
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return hasExistingSite ? QStringLiteral("Updated the site") : QStringLiteral("Created the site");
}

// Looks only at the folder's direct entries: a project whose sole web file is src/App.vue gives
// false. Subfolders count as entries themselves, so a folder named "site.js" gives true. The last
// extension decides, in any case: "app.min.js" and "INDEX.HTML" both match.
bool GoalEngine::directoryHasWebFiles(const QString &path) {
    // Built on the first call and only read afterwards. Initialization of a local static is
    // thread-safe, which matters since improveWebsite calls this from a pool thread.
    static const QSet<QString> kWebExtensions = {
        QStringLiteral("html"),   QStringLiteral("htm"),   QStringLiteral("css"), QStringLiteral("js"),
        QStringLiteral("jsx"),    QStringLiteral("ts"),    QStringLiteral("tsx"), QStringLiteral("vue"),
        QStringLiteral("svelte"), QStringLiteral("astro"),
    };
    // A missing folder, or a path to a file, counts as having no site, so improveWebsite would use
    // the prompt for building one.
    if (!QFileInfo(path).isDir()) {
        return false;
    }
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.begin(), entries.end(),
                       [](const QFileInfo &entry) { return kWebExtensions.contains(entry.suffix().toLower()); });
}

QFuture<std::optional<QString>> GoalEngine::improveWebsite(const QString &prompt, const QString &projectDir,
                                                           const QString &pageTitle, const QString &url) const {
    // The runner is read once, here; the folder is listed off the caller's
    // thread.
    const std::shared_ptr<ClaudeRunner> runner = claude_;
    // The ready future is there only to start the chain on the thread pool. The step copies all it
    // needs and does not capture the engine, so it can run after the caller has moved on. It
    // returns a future itself, and unwrap turns the nested pair into the single one promised to
    // the caller.
    return QtFuture::makeReadyFuture()
        .then(QtFuture::Launch::Async,
              [runner, prompt, projectDir, pageTitle, url] {
                  // Has to be settled before the model runs. Checked afterwards, a newly built
                  // index.html would make it true, and the fallback line would say the site was
                  // updated instead of created. The same value therefore serves both the prompt
                  // and the reading of the reply.
                  const bool hasExistingSite = directoryHasWebFiles(projectDir);
                  return ask(runner, ModelCall::with(websiteBuilderPrompt(prompt, pageTitle, url, hasExistingSite),
                                                     modelCallIndex::improveWebsite, projectDir))
                      .then([hasExistingSite](const std::optional<QString> &reply) -> std::optional<QString> {
                          // No reply stays no result. The fixed sentences of websiteEditLine are
                          // for a reply that came but held no text, so a failed call is not
                          // reported as a finished edit.
                          if (!reply) {
                              return std::nullopt;
                          }
                          return websiteEditLine(*reply, hasExistingSite);
                      });
              })
        .unwrap();
}

} // namespace korvane
