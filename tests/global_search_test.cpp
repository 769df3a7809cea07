// The search rules as values: the ranking of the global search, the recent
// queries and their stored form, the quick switcher's match, and the recent-
// sessions sheet's filter, badges and ages.
#include "Models/GlobalSearch.h"
#include "Models/RecentSearchStore.h"
#include "Models/SessionMatcher.h"
#include "Services/Preferences.h"
#include "Views/RecentSessionsView.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLocale>
#include <QTemporaryDir>

using namespace korvane;

namespace {

using ResultKind = SearchResult::Kind;

// The static counter gives each candidate its own id, so two hits with the same title and kind are
// still distinct results. Tests can therefore tell equal titles apart by subtitle.
SearchResult hit(ResultKind kind, const QString &title, const QString &subtitle = {}, const QString &searchText = {}) {
    static int next = 0;
    return SearchResult{QStringLiteral("id.%1").arg(++next), kind, title, subtitle, 0, searchText,
                        SearchResult::AskBrain{title}};
}

// Keeps the order of the results, so one comparison checks a whole ranking at once.
QStringList titles(const QList<SearchResult> &results) {
    QStringList list;
    for (const SearchResult &result : results) {
        list.append(result.title);
    }
    return list;
}

// The rows fix the score tiers: 1000 for an equal text, 800 for a prefix, 700 at the start of a
// word, 500 minus the position inside a word, and 200 for scattered letters. "min" sits at index 3
// of "Terminal", hence 497. A subtitle match costs 20 and a search text match 40, so an equal
// subtitle gives 980 and still beats a title's 700. Positions count whole characters, not UTF-16
// units: the joined emoji is one character and z the next, so "abc" is at 2 and scores 498.
TEST(GlobalSearch, ScoresByHowAndWhereTheQueryMatches) {
    // Puts "abc" at position 250, where 500 minus the position would give 250. The expected 300
    // shows the floor that keeps a late match above scattered letters.
    const QString longTitle = QString(250, u'x') + QStringLiteral("abc");
    const struct {
        const char *what;
        SearchResult candidate;
        QString query;
        std::optional<int> score;
    } cases[] = {
        {"prefix", hit(ResultKind::openTab, "Terminal 2"), "Term", 800},
        {"equal after trimming and lowering", hit(ResultKind::openTab, "Terminal 2"), " terminal 2 \n", 1000},
        {"after a space", hit(ResultKind::openTab, "Terminal 2"), "2", 700},
        {"after a slash", hit(ResultKind::openTab, "code/shop"), "shop", 700},
        {"inside at 3", hit(ResultKind::openTab, "Terminal"), "min", 497},
        {"inside at 1", hit(ResultKind::openTab, "Terminal"), "erm", 499},
        {"scattered letters", hit(ResultKind::openTab, "terminal"), "tml", 200},
        {"letters out of order", hit(ResultKind::openTab, "terminal"), "lmt", std::nullopt},
        {"subtitle equal", hit(ResultKind::openTab, "x", "Build"), "build", 980},
        {"search text prefix", hit(ResultKind::openTab, "aaa", "", "deploy the app"), "deploy", 760},
        {"best field wins", hit(ResultKind::openTab, "a deploy", "deploy"), "deploy", 980},
        {"far inside", hit(ResultKind::openTab, longTitle), "abc", 300},
        {"inner space is no hyphen", hit(ResultKind::openTab, "foo-bar"), "foo bar", std::nullopt},
        {"all fields empty", hit(ResultKind::openTab, ""), "a", std::nullopt},
        {"composed query, decomposed title", hit(ResultKind::openTab, "Cafe\u0301"), "caf\u00e9", 1000},
        {"decomposed query, composed title", hit(ResultKind::openTab, "CAF\u00c9"), "cafe\u0301", 1000},
        {"a mark is not its letter", hit(ResultKind::openTab, "cafe\u0301s"), "cafe", std::nullopt},
        {"an emoji is one character", hit(ResultKind::openTab, "\U0001F468\u200D\U0001F469\u200D\U0001F467zabc"), "abc",
         498},
        {"an emoji matches as a whole", hit(ResultKind::openTab, "go \U0001F680 now"), "\U0001F680", 700},
    };
    // Each candidate is ranked alone, so neither the sort nor the limit per kind can affect its
    // score.
    for (const auto &c : cases) {
        const QList<SearchResult> ranked = GlobalSearch::rank({c.candidate}, c.query);
        // No score means the candidate is left out of the results, not that it is returned with a
        // zero.
        if (!c.score) {
            EXPECT_TRUE(ranked.isEmpty()) << c.what;
            continue;
        }
        // This has to stop the test on failure, because first() must not be called on an empty
        // list.
        ASSERT_EQ(ranked.size(), 1) << c.what;
        EXPECT_EQ(ranked.first().score, *c.score) << c.what;
    }
    const QList<SearchResult> blank = GlobalSearch::rank({hit(ResultKind::openTab, "")}, " \t");
    ASSERT_EQ(blank.size(), 1) << "a blank query keeps even empty candidates";
    EXPECT_EQ(blank.first().score, 0);
}

// The first argument is the query, the second the text it is looked for in. The letters must
// appear in order but may have gaps, and an empty query matches any text.
TEST(GlobalSearch, SubsequenceWalksCharacters) {
    EXPECT_TRUE(GlobalSearch::isSubsequence(u"", u"anything"));
    EXPECT_TRUE(GlobalSearch::isSubsequence(u"tml", u"terminal"));
    EXPECT_FALSE(GlobalSearch::isSubsequence(u"lmt", u"terminal"));
    EXPECT_FALSE(GlobalSearch::isSubsequence(u"e", u"e\u0301")) << "the letter with its mark is another character";
    // The rocket takes two UTF-16 units but is matched as one character, with "a" and "b" skipped
    // around it.
    EXPECT_TRUE(GlobalSearch::isSubsequence(u"\U0001F680x", u"a\U0001F680bx"));
}

// Kept apart from the test so that the same checks can run under more than one default locale.
static void expectKindScoreTitleAndInputOrder() {
    const QList<SearchResult> ranked = GlobalSearch::rank(
        {
            hit(ResultKind::prompt, "build"),
            hit(ResultKind::openTab, "b_u_i_l_d"),
            hit(ResultKind::openTab, "Beta build"),
            hit(ResultKind::openTab, "alpha build"),
            hit(ResultKind::openTab, "Build", "second"),
            hit(ResultKind::openTab, "build", "first"),
        },
        "build");
    // Among the tabs, the two equal titles score 1000, the two word starts 700 and the scattered
    // letters 200. At 700 the title decides, and "alpha" comes before "Beta" only because case is
    // ignored; by character code the capital B would come first.
    EXPECT_EQ(titles(ranked), (QStringList{"Build", "build", "alpha build", "Beta build", "b_u_i_l_d", "build"}));
    EXPECT_EQ(ranked.last().kind, ResultKind::prompt) << "1000 as a prompt still follows 200 as a tab";
    EXPECT_EQ(ranked.at(0).subtitle, "second") << "equal titles keep their input order";

    // The same two spellings in the other order. A tie broken by letter case would put the same
    // spelling first both times, so the pair of checks shows that only input order counts.
    const QList<SearchResult> swapped = GlobalSearch::rank(
        {hit(ResultKind::openTab, "build", "first"), hit(ResultKind::openTab, "Build", "second")}, "build");
    EXPECT_EQ(swapped.at(0).subtitle, "first");
}

// The title order ignores letter case in every locale, the C locale (as
// under LANG=C or C.UTF-8) included.
TEST(GlobalSearch, KindComesBeforeScoreThenTitleThenInputOrder) {
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        expectKindScoreTitleAndInputOrder();
    }
    // The default locale belongs to the whole process, so without this line the C locale would
    // stay in force for tests that run later.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST(GlobalSearch, EachKindKeepsItsBestEight) {
    QList<SearchResult> candidates;
    for (int i = 0; i < 12; ++i) {
        // Padding to two digits makes title order agree with number order; unpadded, "tab 10"
        // could sort before "tab 2".
        candidates.append(hit(ResultKind::openTab, QStringLiteral("tab %1").arg(i, 2, 10, QChar(u'0'))));
    }
    // Added after twelve other tabs, so it survives only if the limit of eight is applied after
    // sorting.
    candidates.append(hit(ResultKind::openTab, "tab"));
    candidates.append(hit(ResultKind::shortcut, "tab shortcut"));
    candidates.append(hit(ResultKind::recentSession, "old tab"));
    const QList<SearchResult> ranked = GlobalSearch::rank(candidates, "tab");
    ASSERT_EQ(ranked.size(), 10);
    EXPECT_EQ(ranked.first().title, "tab") << "the exact match leads its group";
    // The exact match takes the first of the eight places, which leaves seven for "tab 00" to "tab
    // 06". The other five tabs are dropped.
    EXPECT_EQ(ranked.at(7).title, "tab 06");
    // "old tab" matches at a word start for 700 and "tab shortcut" as a prefix for 800, yet the
    // recent session comes first because its kind does.
    EXPECT_EQ(ranked.at(8).title, "old tab");
    EXPECT_EQ(ranked.at(9).title, "tab shortcut");

    QList<SearchResult> all;
    for (const ResultKind kind : allSearchResultKinds) {
        // Titles go in from 9 down to 0, so a ranking that merely kept input order would fail. Of
        // ten per kind eight remain, which makes 40 over the five kinds.
        for (int i = 9; i >= 0; --i) {
            all.append(hit(kind, QString::number(i)));
        }
    }
    const QList<SearchResult> blank = GlobalSearch::rank(all, "");
    ASSERT_EQ(blank.size(), 40);
    for (int group = 0; group < 5; ++group) {
        // With every group full, group 2 for example starts at index 16. The groups follow the
        // order of allSearchResultKinds.
        EXPECT_EQ(blank.at(group * 8).kind, allSearchResultKinds[size_t(group)]);
        EXPECT_EQ(blank.at(group * 8).title, "0") << "titles in order within a group";
        EXPECT_EQ(blank.at(group * 8).score, 0);
    }
}

TEST(RecentSearchStore, AddingAndRemoving) {
    // Newest first, so "a" at the end is the oldest and the one a ninth query pushes out.
    const QStringList eight{"h", "g", "f", "e", "d", "c", "b", "a"};
    const struct {
        const char *what;
        QString query;
        QStringList before;
        QStringList after;
    } adds[] = {
        {"blank", " \n\t", {"a"}, {"a"}},
        {"to an empty list", "build", {}, {"build"}},
        {"trimmed", "  deploy\n", {"a"}, {"deploy", "a"}},
        {"new spelling moves to the front", "BUILD", {"x", "build", "y"}, {"BUILD", "x", "y"}},
        {"a ninth drops the oldest", "i", eight, {"i", "h", "g", "f", "e", "d", "c", "b"}},
    };
    for (const auto &c : adds) {
        EXPECT_EQ(RecentSearchStore::adding(c.query, c.before), c.after) << c.what;
    }
    // Removal ignores case and takes out every spelling, not just the first one found.
    EXPECT_EQ(RecentSearchStore::removing("Build", {"build", "x", "BUILD"}), QStringList{"x"});
    EXPECT_EQ(RecentSearchStore::removing(" x", {"x"}), QStringList{"x"}) << "not trimmed";
    EXPECT_EQ(RecentSearchStore::removing("zz", {"x"}), QStringList{"x"});
}

TEST(RecentSearchStore, TheSavedListReadsBackInAFreshPreferencesStore) {
    QTemporaryDir dir;
    const QString file = dir.filePath("preferences.json");
    auto preferences = Preferences::createWithFile(file);
    EXPECT_TRUE(RecentSearchStore::load(*preferences).isEmpty());
    RecentSearchStore::save({"1", "2", "3", "4", "5", "6", "7", "8", "9"}, *preferences);
    // Reads through a second store on the same file, so the list must be in the file once save has
    // returned. Of the nine queries saved, the first eight come back.
    EXPECT_EQ(RecentSearchStore::load(*Preferences::createWithFile(file)),
              (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    RecentSearchStore::save({}, *preferences);
    EXPECT_TRUE(preferences->jsonValue(RecentSearchStore::kPreferenceKey)->isArray()) << "empty is an empty array";

    // Written past save, to put a value under the key that save is not expected to produce. A
    // damaged list reads as empty instead of giving back its usable part.
    preferences->setJson(RecentSearchStore::kPreferenceKey, QJsonArray{"a", 3, "b"});
    EXPECT_TRUE(RecentSearchStore::load(*preferences).isEmpty()) << "one number spoils the list";
    preferences->setJson(RecentSearchStore::kPreferenceKey, QJsonValue("a"));
    EXPECT_TRUE(RecentSearchStore::load(*preferences).isEmpty());
}

// The query is trimmed at its ends and then looked for as one unbroken piece: "api s" is found in
// "my API server", while "apis" is not, so scattered letters do not count here as they do in the
// global search.
TEST(SessionMatcher, MatchesTitleGoalOrModeIgnoringCase) {
    const struct {
        const char *query;
        bool matches;
    } cases[] = {
        {"", true},      {" \t ", true},  {"web", true}, {"GOAL", false},     {" API ", true},
        {"api s", true}, {"apis", false}, {"fix", true}, {"Infinity", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SessionMatcher::matches(c.query, "my API server", "Fix the login", "Web"), c.matches) << c.query;
    }
    // "goal" matches here because it is the mode's text. In the table "GOAL" fails, since the
    // goal's content is searched and not the name of the field.
    EXPECT_TRUE(SessionMatcher::matches("goal", "x", "", "Goal"));
}

// A missing command stays distinct from an empty one, which the badge test relies on to cover
// both.
SessionRecord sessionRecord(const QString &title, const QString &dir, std::optional<QString> command = std::nullopt) {
    return SessionRecord{QUuid::createUuid(), title, dir, command, QDateTime::currentDateTimeUtc()};
}

TEST(RecentSessionsSheet, FilterIgnoresCaseAndDiacriticsAndReadsTheWholePath) {
    // Each record can be found through a different field: the first by title, the second by a
    // folder in the middle of its path, the third by its command. The accents are in the records
    // and not in the queries.
    const QList<SessionRecord> history{sessionRecord("Café build", "/tmp"),
                                       sessionRecord("api", "/Users/ana/code/shop"),
                                       sessionRecord("srv", "/srv", QStringLiteral("npm run déploy"))};
    const struct {
        const char *query;
        QStringList titles;
    } cases[] = {
        {"cafe", {"Café build"}},
        {"  SHOP \n", {"api"}},
        {"ana", {"api"}},
        {"DEPLOY", {"srv"}},
        {"   ", {"Café build", "api", "srv"}},
        {"zz", {}},
    };
    for (const auto &c : cases) {
        QStringList found;
        for (const SessionRecord &r : RecentSessionsView::filter(history, c.query)) {
            found.append(r.title);
        }
        EXPECT_EQ(found, c.titles) << c.query;
    }
}

// An agent's name counts in any case and also after other words, as in "cd app && codex", but not
// as the last part of a path.
TEST(RecentSessionsSheet, AgentBadgeByCommand) {
    const struct {
        std::optional<QString> command;
        bool agent;
    } cases[] = {
        {"claude --resume 42", true},
        {"cd app && codex", true},
        {"npx gemini", true},
        {"CLAUDE", true},
        {"/usr/local/bin/claude", false},
        {"ls", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto &c : cases) {
        const SessionRecord r = sessionRecord("t", "/", c.command);
        EXPECT_EQ(RecentSessionsView::icon(r), c.agent ? "sparkles" : "terminal")
            << c.command.value_or("(none)").toStdString();
        EXPECT_EQ(RecentSessionsView::iconTint(r), c.agent ? ThemeColor::purple : ThemeColor::secondaryLabel);
    }
}

// The rows sit on both sides of each unit's edge, and ages round down: 3599 seconds are 59 full
// minutes, and 86399 seconds 23 full hours. Days are the largest unit.
TEST(RecentSessionsSheet, RelativeTime) {
    const QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    const struct {
        qint64 secondsAgo;
        const char *text;
    } cases[] = {
        {-3600, "just now"}, {0, "just now"},    {59, "just now"},  {60, "1m ago"},          {3599, "59m ago"},
        {3600, "1h ago"},    {86399, "23h ago"}, {86400, "1d ago"}, {12 * 86400, "12d ago"},
    };
    for (const auto &c : cases) {
        // A negative age puts the session after now, as a clock set back could do, and it reads as
        // "just now".
        EXPECT_EQ(RecentSessionsView::relativeTime(now.addSecs(-c.secondsAgo), now), c.text) << c.secondsAgo;
    }
    // Half the smallest value leaves room to subtract it from now in 64-bit milliseconds. The age
    // is about 53 billion days, too many for a 32-bit count.
    const QDateTime farPast = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, Qt::UTC);
    const QString ancient = RecentSessionsView::relativeTime(farPast, now);
    EXPECT_TRUE(ancient.endsWith("d ago")) << ancient.toStdString();
    // The same extreme distance the other way round, with the session far in the future.
    EXPECT_EQ(RecentSessionsView::relativeTime(now, farPast), "just now");
}

} // namespace
