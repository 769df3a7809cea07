// The goal engine's project planning: the questions worth asking before a
// project is planned, and the plan itself with its parallel workstreams.
#include "Services/GoalEngine.h"

#include "Services/Text.h"

namespace korvane {

namespace {

// Prepares a project in two rounds with the model: first the questions worth asking, then a plan
// split into workstreams. Each round has a prompt builder, a reader for the JSON reply, a parse
// method for text already at hand and an asynchronous method that sends the prompt and applies the
// same reader. The rounds share no state; the caller collects the developer's answers and passes
// them to planProject as plain text, which may be empty. The readers cut what is too long and fill
// in defaults, so few replies are turned down for their content.
constexpr int kBriefCharacters = 600;
constexpr int kAnswersCharacters = 800;
constexpr int kMaxQuestions = 5;
constexpr int kClarifyingQuestionCharacters = 200;
constexpr int kMaxOptions = 4;
constexpr int kOptionCharacters = 60;
constexpr int kMaxStreams = 4;
constexpr int kInstructionCharacters = 300;
constexpr int kMaxPlannedTests = 5;
constexpr int kTestCharacters = 160;
constexpr int kPlanCharacters = 1200;

const QString kReplyFormatLine = QStringLiteral("Respond with ONLY JSON, no markdown:\n");

// One question as it was read, before blanks are dropped and defaults filled in. Its values are
// set by position in questions(), so the order of the fields matters.
struct RawQuestion {
    std::optional<QString> question;
    std::optional<QStringList> options;
    std::optional<bool> multiSelect;
};

struct RawStream {
    std::optional<QString> instruction;
    std::optional<QString> kind;
};

// The first `count` entries, each cut to `maxChars` characters without a
// mark.
QStringList firstCut(const QStringList &entries, int count, int maxChars) {
    QStringList cut;
    // A list shorter than `count` is taken as it is. Blank entries are kept and use up places, so
    // a caller that wants none must remove them afterwards.
    for (const QString &entry : entries.mid(0, count)) {
        cut.append(text::prefixCharacters(entry, maxChars));
    }
    return cut;
}

std::optional<QList<ClarifyingQuestion>> questions(const StrictJsonRecord &reply) {
    // Every entry is read, so that a wrong type anywhere spoils the reply.
    QList<RawQuestion> raw;
    // A reply without "questions" counts as an empty list, which is a valid answer: there is
    // nothing to ask.
    for (const StrictJsonRecord &entry :
         reply.records(QStringLiteral("questions")).value_or(QList<StrictJsonRecord>())) {
        raw.append({entry.string(QStringLiteral("question")), entry.strings(QStringLiteral("options")),
                    entry.boolean(QStringLiteral("multiSelect"))});
    }
    QList<ClarifyingQuestion> kept;
    // Only the first five are looked at, even when some of them are dropped.
    for (const RawQuestion &entry : raw.mid(0, kMaxQuestions)) {
        // Trimmed before the test and the later cut, so a question of blanks alone is dropped and
        // the 200 characters start at the first visible one.
        const QString question = text::trimmedWhitespace(entry.question.value_or(QString()));
        if (question.isEmpty()) {
            continue;
        }
        // Four options are taken first and the empty ones removed after, so "", "Web", "iOS",
        // "Android", "All" gives Web, iOS and Android; "All" is not moved up. An option of spaces
        // alone is not empty and stays.
        QStringList options = firstCut(entry.options.value_or(QStringList()), kMaxOptions, kOptionCharacters);
        options.removeAll(QString());
        // The id is made here and does not come from the reply, so reading the same JSON twice
        // gives questions with different ids. A missing "multiSelect" means a single choice.
        kept.append({QUuid::createUuid(), text::prefixCharacters(question, kClarifyingQuestionCharacters), options,
                     entry.multiSelect.value_or(false)});
    }
    return kept;
}

WorkstreamKind streamKind(const std::optional<QString> &kind) {
    // Lowered before the lookup, so "UI" is read as "ui". A missing kind and an unknown one both
    // end as General, and the stream is kept.
    return workstreamKindFromName(kind.value_or(QStringLiteral("general")).toLower()).value_or(WorkstreamKind::General);
}

std::optional<ProjectPlan> plan(const StrictJsonRecord &reply) {
    // All fields are read before the streams are judged, so the reader goes through the whole
    // reply even when it ends without a plan.
    const auto planDoc = reply.string(QStringLiteral("plan"));
    QList<RawStream> raw;
    for (const StrictJsonRecord &entry : reply.records(QStringLiteral("streams")).value_or(QList<StrictJsonRecord>())) {
        raw.append({entry.string(QStringLiteral("instruction")), entry.string(QStringLiteral("kind"))});
    }
    const auto tests = reply.strings(QStringLiteral("tests"));
    const auto device = reply.string(QStringLiteral("device"));

    ProjectPlan result;
    // The first four entries are looked at and blanks then dropped. With five entries and a blank
    // second one, three streams remain and the fifth does not take the free place.
    for (const RawStream &entry : raw.mid(0, kMaxStreams)) {
        const QString instruction = text::trimmedWhitespace(entry.instruction.value_or(QString()));
        if (!instruction.isEmpty()) {
            result.streams.append(
                {text::prefixCharacters(instruction, kInstructionCharacters), streamKind(entry.kind)});
        }
    }
    // At least one stream is the only requirement. A missing plan text, test list or device is
    // filled with an empty value or a default below.
    if (result.streams.isEmpty()) {
        return std::nullopt;
    }
    // Tests are cut in number and length but neither trimmed nor filtered, so a blank entry stays
    // in the list.
    result.tests = firstCut(tests.value_or(QStringList()), kMaxPlannedTests, kTestCharacters);
    // Works like streamKind: "Web" is lowered to "web", and a missing or unknown device becomes
    // none.
    result.device =
        projectDeviceFromName(device.value_or(QStringLiteral("none")).toLower()).value_or(ProjectPlan::Device::none);
    // Cut at 1200 characters without a mark, so a long plan can end in the middle of a line.
    result.planDoc = text::prefixCharacters(planDoc.value_or(QString()), kPlanCharacters);
    return result;
}

} // namespace

QString GoalEngine::clarifyingQuestionsPrompt(const QString &brief) {
    // The upper limits in this text, five questions and four options, repeat kMaxQuestions and
    // kMaxOptions and must change with them. The lower limit of two options is only asked for: a
    // question with a single option is kept. The keys in the sample reply are those that
    // questions() looks up.
    return QStringLiteral(
               "A developer wants to kick off this project with AI coding agents. Before planning it, decide\n"
               "whether to ASK them anything first. Ask a clarifying question ONLY when its answer would\n"
               "materially change the scope, the target platform, the data model, the feature complexity, or\n"
               "how many parallel workstreams are needed. Never ask just for the sake of asking.\n\n"
               "PROJECT: ") +
           clampGoal(brief, kBriefCharacters) +
           QStringLiteral(
               "\n\nProduce 0 to 5 questions, most important first. Good examples for a vague description such as "
               "\"create a 3d website for coffee\": the product or brand name; the platform (web only, iOS, "
               "Android, or all); static, or backed by a database now; authentication with advanced features, or "
               "a basic start. For each question give 2 to 4 quick-pick options when there is a natural set; "
               "otherwise leave \"options\" empty for a free-text answer. Set \"multiSelect\" when several can "
               "apply. When the description is already precise and complete, return an empty list.\n\n") +
           kReplyFormatLine +
           QStringLiteral("{\"questions\":[{\"question\":\"\u2026\",\"options\":[\"\u2026\"],"
                          "\"multiSelect\":false}]}");
}

std::optional<QList<ClarifyingQuestion>> GoalEngine::parseClarifyingQuestions(const QString &json) {
    return readJSONObject<QList<ClarifyingQuestion>>(json, questions);
}

// The caller has two empty cases to tell apart. An empty list means that nothing needs asking and
// planning can go on, while an empty optional means that no usable reply came back.
QFuture<std::optional<QList<ClarifyingQuestion>>> GoalEngine::clarifyingQuestions(const QString &brief) const {
    return askForJSON<QList<ClarifyingQuestion>>(
        ModelCall::with(clarifyingQuestionsPrompt(brief), modelCallIndex::clarifyingQuestions), questions);
}

QString GoalEngine::planProjectPrompt(const QString &brief, const QString &answers) {
    // Without answers the whole section is left out, so the prompt does not mention questions that
    // were never put. The answers have their own limit of 800 and take no room from the brief's
    // 600.
    const QString answered =
        answers.isEmpty()
            ? QString()
            : QStringLiteral("\n\nThe developer answered these clarifying questions \u2014 honor them in scope, "
                             "platforms,\ncomplexity, and how many parallel workstreams (terminals) to open:\n") +
                  clampGoal(answers, kAnswersCharacters);
    // The ranges here go with kMaxStreams and kMaxPlannedTests. Only the upper ends are enforced
    // in plan(): one stream and no tests still make a plan, even for a project with a user
    // interface. The sample shows the line separator as a backslash and an n, because a JSON
    // string may not hold a raw line break.
    return QStringLiteral("A developer wants to kick off this project with AI coding agents working in parallel "
                          "terminal\nsessions (1 to 4). Produce the plan BEFORE anything launches.\n\nPROJECT: ") +
           clampGoal(brief, kBriefCharacters) + answered +
           QStringLiteral(
               "\n\n"
               "1. PLAN: a short milestone plan of 3 to 6 numbered lines for building the project end to end.\n"
               "2. STREAMS: split the work into independent parallel workstreams only where parallelism genuinely "
               "helps; never split sequential work. Open MORE streams for a more complex project (more platforms, a "
               "database, authentication or advanced features) and FEWER for a simple one. Label each stream's kind "
               "and keep each stream STRICTLY to that kind, so that agents do not cross lanes:\n"
               "   \"ui\": the user interface and visual app code ONLY (components, layout, styling). It CONSUMES "
               "content and logic from the other streams and writes no copy and no backend.\n"
               "   \"text\": copy, content and DATA files ONLY (content.json, menu data, headlines, microcopy). It "
               "does NOT write application code or build anything, only the content the code imports.\n"
               "   \"general\": logic, data model, state, APIs, 3D-scene code and everything that is neither UI "
               "shell nor copy.\n"
               "   RULE: a project with a user interface gets at least TWO streams: one \"ui\" for the interface and "
               "one \"text\" for its copy and content. Write each stream's instruction so that it clearly stays in "
               "its lane.\n"
               "3. TESTS: 2 to 5 concrete acceptance tests that decide \"done\" (runnable checks).\n"
               "4. DEVICE: what the final verification runs on. \"web\" for ANYTHING that renders in a browser (a "
               "website, web app, landing page, dashboard, game, 3D scene): this is the common case, so prefer "
               "\"web\" over \"none\" for anything with a webpage. \"simulator\" for an iOS app. \"emulator\" for an "
               "Android app. \"none\" ONLY for a pure library, command-line tool or script with no visual "
               "output.\n\n") +
           kReplyFormatLine +
           QStringLiteral("{\"plan\":\"numbered lines separated by \\n\",\"streams\":[{\"instruction\":\"one-line "
                          "directive\",\"kind\":\"ui|text|general\"}],\"tests\":[\"\u2026\"],\"device\":\"none|"
                          "simulator|emulator|web\"}");
}

std::optional<ProjectPlan> GoalEngine::parseProjectPlan(const QString &json) {
    return readJSONObject<ProjectPlan>(json, plan);
}

QFuture<std::optional<ProjectPlan>> GoalEngine::planProject(const QString &brief, const QString &answers) const {
    // An empty `answers` is the way to plan without the question round. The prompt is complete
    // before the request starts, so the brief and the answers are not read again when the reply
    // arrives.
    return askForJSON<ProjectPlan>(ModelCall::with(planProjectPrompt(brief, answers), modelCallIndex::planProject),
                                   plan);
}

} // namespace korvane
