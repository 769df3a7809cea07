/*
 * Covers the launcher tiles from editor input to stored JSON and back. Raw label, command, icon
 * and tint pass through LauncherStore::normalized(), lists pass through migrated(), and save() and
 * load() exchange them with an in-memory Preferences, so no settings on disk are touched. Tiles
 * carry random ids, which is why the tests compare labels, borrow an id or clear it wherever
 * identity is not the point.
 */
#include "Models/LauncherStore.h"
#include "Services/Preferences.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace korvane;

namespace {

// Has to be the key that load() and save() use: the tests plant raw JSON under it and read the
// saved array back from it.
const QString kTilesKey = QStringLiteral("korvane.launcherTiles");

// Draws a new random id per call, so two tiles made from the same label and command are still not
// equal.
LauncherTile tile(const QString &label, const QString &command) {
    return LauncherTile{QUuid::createUuid(), label, "terminal", command, "gray"};
}

QStringList labelsOf(const QList<LauncherTile> &tiles) {
    QStringList labels;
    for (const LauncherTile &t : tiles) {
        labels.append(t.label);
    }
    return labels;
}

TEST(LauncherTile, DefaultsAreClaudeCodexGemini) {
    const QList<LauncherTile> &defaults = LauncherTile::defaults();
    ASSERT_EQ(defaults.size(), 3);
    // The id is borrowed from the actual tile because it cannot be known beforehand; the
    // comparison then rests on the other four fields.
    EXPECT_EQ(defaults[0],
              (LauncherTile{defaults[0].id, "Claude", "sparkles", "claude --dangerously-skip-permissions", "orange"}));
    EXPECT_EQ(defaults[1], (LauncherTile{defaults[1].id, "Codex", "chevron.left.forwardslash.chevron.right",
                                         "codex --dangerously-bypass-approvals-and-sandbox", "green"}));
    EXPECT_EQ(defaults[2], (LauncherTile{defaults[2].id, "Gemini", "diamond", "gemini --yolo", "blue"}));
    EXPECT_NE(defaults[0].id, defaults[1].id);
    EXPECT_EQ(LauncherTile::defaults(), defaults) << "made once per process";
}

TEST(LauncherTile, ResumeCommandByProgram) {
    const struct {
        const char *command;
        // Empty when the command has no resume form. The first word must be exactly the program
        // name, so "claudex" and a full path give none. claude keeps its arguments behind
        // --resume, while codex loses them: "codex ... -m o3" becomes plain "codex resume".
        std::optional<QString> resume;
    } cases[] = {
        {"claude", QStringLiteral("claude --resume")},
        {"claude --dangerously-skip-permissions", QStringLiteral("claude --resume --dangerously-skip-permissions")},
        {"  claude --model opus\t", QStringLiteral("claude --resume --model opus")},
        {"codex --dangerously-bypass-approvals-and-sandbox -m o3", QStringLiteral("codex resume")},
        {"codex", QStringLiteral("codex resume")},
        {"gemini --yolo", std::nullopt},
        {"/usr/local/bin/claude --x", std::nullopt},
        {"claudex", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tile("t", QString::fromUtf8(c.command)).resumeCommand(), c.resume) << c.command;
    }
}

TEST(LauncherStore, NormalizedCleansEditorInput) {
    const struct {
        const char *name;
        // The columns run label, command, icon, tint, but a LauncherTile is initialised as id,
        // label, icon, command, tint; mind the swap when adding a row.
        QString label, command, icon, tint;
        std::optional<LauncherTile> expected; // id ignored
    } cases[] = {
        {"line breaks and blanks", "  Build\nall  ", "make\r\n test", "", " ",
         LauncherTile{{}, "Build all", "terminal", "make  test", "gray"}},
        {"lone CR and LF in the command", "x", "a\rb\nc", "hammer", "red",
         LauncherTile{{}, "x", "hammer", "a b c", "red"}},
        {"icon and tint are kept untrimmed", "x", "", " bolt", "blue ", LauncherTile{{}, "x", " bolt", "", "blue "}},
        {"a long label keeps 24 characters", QString(30, u'L'), "ls", "i", "t",
         LauncherTile{{}, QString(24, u'L'), "i", "ls", "t"}},
        {"characters, not code units", QString::fromUtf8("👍🏽").repeated(25), "", "i", "t",
         LauncherTile{{}, QString::fromUtf8("👍🏽").repeated(24), "i", "", "t"}},
        {"an emoji straddling the 24-character cut stays whole",
         QString(23, u'a') + QString::fromUtf8("🚀") + QString(6, u'b'), "", "i", "t",
         LauncherTile{{}, QString(23, u'a') + QString::fromUtf8("🚀"), "i", "", "t"}},
        {"a CRLF is one break in the command", "x", "npm run dev\r\n--port 3000\r\n", "i", "t",
         LauncherTile{{}, "x", "i", "npm run dev --port 3000", "t"}},
        {"a blank label gives no tile", " \r\n\t", "ls", "i", "t", std::nullopt},
        {"a label of line breaks alone gives no tile", "\n\r\n\r", "ls", "i", "t", std::nullopt},
    };
    for (const auto &c : cases) {
        std::optional<LauncherTile> made = LauncherStore::normalized(c.label, c.command, c.icon, c.tint);
        // Stops before the dereference below when one side has a tile and the other has none.
        ASSERT_EQ(made.has_value(), c.expected.has_value()) << c.name;
        if (made) {
            // The id is random, so it is checked for being set and then cleared to match the empty
            // id in the expected tile.
            EXPECT_FALSE(made->id.isNull()) << c.name;
            made->id = {};
            EXPECT_EQ(*made, *c.expected) << c.name;
        }
    }
}

TEST(LauncherStore, MigrationDropsOnlyTheBlankShellTile) {
    const QList<LauncherTile> tiles{tile("Claude", "claude"), tile("Shell", " \t"), tile("Shell", "bash -l"),
                                    tile("shell", ""), tile("Shell ", "")};
    // A tile goes when its label is exactly "Shell" and its command is blank. Five tiles enter and
    // four remain; the "Shell" still listed is the one that runs bash -l.
    EXPECT_EQ(labelsOf(LauncherStore::migrated(tiles)), (QStringList{"Claude", "Shell", "shell", "Shell "}));
}

TEST(LauncherStore, LoadTable) {
    const QJsonObject claude = tile("Claude", "claude").toJson();
    const QJsonObject shell = tile("Shell", "").toJson();
    QJsonObject noTint = claude;
    // One unusable element rejects the whole stored list: a good tile beside this one loads as the
    // three defaults, not as the good tile alone.
    noTint.remove("tint");
    const QStringList defaults{"Claude", "Codex", "Gemini"};
    const struct {
        const char *name;
        std::optional<QJsonValue> stored;
        QStringList labels;
    } cases[] = {
        {"nothing stored", std::nullopt, defaults},
        {"an empty list stays empty", QJsonArray{}, {}},
        {"the blank Shell tile is dropped", QJsonArray{shell, claude}, {"Claude"}},
        {"only the blank Shell tile leaves none", QJsonArray{shell}, {}},
        {"not a tile array", QJsonValue(QStringLiteral("tiles")), defaults},
        {"a tile without its tint", QJsonArray{claude, noTint}, defaults},
        {"an element that is no object", QJsonArray{claude, 1}, defaults},
    };
    for (const auto &c : cases) {
        auto preferences = Preferences::createInMemory();
        // Leaving the key unset differs from storing an empty array: the first loads the defaults,
        // the second an empty list, so a user who removed all tiles does not get them back.
        if (c.stored) {
            preferences->setJson(kTilesKey, *c.stored);
        }
        EXPECT_EQ(labelsOf(LauncherStore::load(*preferences)), c.labels) << c.name;
    }
}

TEST(LauncherStore, SavedTilesReadBackWithTheirIds) {
    auto preferences = Preferences::createInMemory();
    const QList<LauncherTile> tiles{tile("Build", "make"), tile("Empty", "")};
    LauncherStore::save(tiles, *preferences);
    EXPECT_EQ(LauncherStore::load(*preferences), tiles);
    const QJsonObject first = preferences->jsonValue(kTilesKey)->toArray().first().toObject();
    // QJsonObject returns its keys sorted, so this pins the stored field names whatever order they
    // were written in.
    EXPECT_EQ(first.keys(), (QStringList{"command", "icon", "id", "label", "tint"}));
}

} // namespace
