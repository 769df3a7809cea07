/*
 * Checks how a chat message becomes a TelegramCommand and how a command describes itself. The
 * parsing tables pair a message with the complete command it must give, so a wrong kind, terminal
 * or text shows up in one comparison. Two small builders supply the expected values, and the
 * PrintTo overload makes a mismatch readable. The rules for terminal numbers are also tested
 * directly through terminalIndex, and the length limit has a test of its own with characters made
 * of several code points.
 */
#include "Models/TelegramCommand.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace korvane {
// Found by GoogleTest next to the type.
void PrintTo(const TelegramCommand &value, std::ostream *out) {
    *out << "{kind " << int(value.kind) << ", terminal " << value.terminal << ", text "
         << (value.text ? '"' + value.text->toStdString() + '"' : std::string("none")) << '}';
}
} // namespace korvane

using korvane::TelegramCommand;
using CommandKind = TelegramCommand::Kind;

namespace {

// The defaults stand for "not given". Terminal 0 cannot be mistaken for a real one, since "read 0"
// and "0" are both expected to be unknown. A missing text differs from an empty one: "new" carries
// none, while an empty message gives unknown with "".
TelegramCommand command(CommandKind kind, int terminal = 0, std::optional<QString> text = std::nullopt) {
    return {kind, terminal, std::move(text)};
}
// An unknown command hands back the message after trimming and cutting, not as typed: "  Hello
// there \n" comes back as "Hello there".
TelegramCommand unknown(const QString &text) {
    return command(CommandKind::unknown, 0, text);
}

// Keywords match in any letter case, but what follows keeps its own: "New Claude" gives the text
// "Claude". A leading slash does not simply stand for the bare word: "/select 3" is a command,
// while "/read 2" and "/new ls" are unknown. Only the first ">" splits a message, so "2 > echo a >
// b" sends "echo a > b" to terminal 2.
TEST(TelegramCommand, EveryMessageReadsAsOneCommand) {
    // Longer than the 4096 characters that the last row expects to be left, so that row fails if
    // nothing is cut.
    const QString longMessage = QString(5000, u'x');
    const struct {
        QString message;
        TelegramCommand expected;
    } cases[] = {
        // keywords, in any letter case
        {"help", command(CommandKind::help)},
        {"/start", command(CommandKind::help)},
        {"HELP", command(CommandKind::help)},
        {"list", command(CommandKind::listTerminals)},
        {"Sessions", command(CommandKind::listTerminals)},
        {"/list", command(CommandKind::listTerminals)},
        {"status", command(CommandKind::status)},
        {"/status", command(CommandKind::status)},
        {"progress", command(CommandKind::status)},
        {"monitor", command(CommandKind::readActive)},
        {"read", command(CommandKind::readActive)},
        {"/read", command(CommandKind::readActive)},
        // reading a terminal
        {"read 2", command(CommandKind::readTerminal, 2)},
        {"Monitor 12", command(CommandKind::readTerminal, 12)},
        {"read  007", command(CommandKind::readTerminal, 7)},
        {"read two", unknown("read two")},
        {"read 0", unknown("read 0")},
        {"read\t3", unknown("read\t3")},
        {"/read 2", unknown("/read 2")},
        // screenshots
        {"screenshot", command(CommandKind::screenshot)},
        {"shot", command(CommandKind::screenshot)},
        {"screen", command(CommandKind::screenshot)},
        {"/screenshot", command(CommandKind::screenshot)},
        {"screen   ", command(CommandKind::screenshot)},
        {"screenshot Safari", command(CommandKind::screenshot, 0, "Safari")},
        {"shot  Mail", command(CommandKind::screenshot, 0, "Mail")},
        {"screen android", command(CommandKind::screenshot, 0, "android")},
        {"screenshot > x", command(CommandKind::screenshot, 0, "> x")},
        {"screenshot list", command(CommandKind::screenshot, 0, "list")},
        {"/screenshot Safari", unknown("/screenshot Safari")},
        // selecting
        {"select 3", command(CommandKind::selectTerminal, 3)},
        {"use 3", command(CommandKind::selectTerminal, 3)},
        {"/select 3", command(CommandKind::selectTerminal, 3)},
        {"3", command(CommandKind::selectTerminal, 3)},
        {"03", command(CommandKind::selectTerminal, 3)},
        {"5", command(CommandKind::selectTerminal, 5)},
        {"9999", command(CommandKind::selectTerminal, 9999)},
        {"select 0", unknown("select 0")},
        {"0", unknown("0")},
        {"00000", unknown("00000")},
        {"10000", unknown("10000")},
        {"000003", unknown("000003")},
        {"+3", unknown("+3")},
        {"3a", unknown("3a")},
        {"\u0663", unknown("\u0663")},
        // typing into a terminal
        {"2 > ls -la", command(CommandKind::runInTerminal, 2, "ls -la")},
        {"2>ls", command(CommandKind::runInTerminal, 2, "ls")},
        {"2 > echo a > b", command(CommandKind::runInTerminal, 2, "echo a > b")},
        {"2 >", unknown("2 >")},
        {"5 >", unknown("5 >")},
        {"> git status", command(CommandKind::runInActive, 0, "git status")},
        {">npm test", command(CommandKind::runInActive, 0, "npm test")},
        {"> 5", command(CommandKind::runInActive, 0, "5")},
        {"> echo a\necho b", command(CommandKind::runInActive, 0, "echo a\necho b")},
        {"> Git Status", command(CommandKind::runInActive, 0, "Git Status")},
        {">", unknown(">")},
        {"> ", unknown(">")},
        // new terminals
        {"new", command(CommandKind::newTerminal)},
        {"/new", command(CommandKind::newTerminal)},
        {"NEW", command(CommandKind::newTerminal)},
        {"new npm run dev", command(CommandKind::newTerminal, 0, "npm run dev")},
        {"New Claude", command(CommandKind::newTerminal, 0, "Claude")},
        {"NEW Build Server", command(CommandKind::newTerminal, 0, "Build Server")},
        {"new > x", command(CommandKind::newTerminal, 0, "> x")},
        {"/new ls", unknown("/new ls")},
        // everything else
        {"hello", unknown("hello")},
        {"  Hello there \n", unknown("Hello there")},
        {" \n\t\r\n ", unknown("")},
        {"", unknown("")},
        {longMessage, unknown(QString(4096, u'x'))},
    };
    for (const auto &row : cases) {
        // The rows share one EXPECT line, so the trace tells which message failed. EXPECT also
        // lets the remaining rows run.
        SCOPED_TRACE(row.message.toStdString());
        EXPECT_EQ(TelegramCommand::parse(row.message), row.expected);
    }
}

TEST(TelegramCommand, LongMessagesAreCutByCharactersAsTheUserSeesThem) {
    // A thumb with a skin tone: one character to the reader, but two code points and four UTF-16
    // units.
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    QString message = QStringLiteral("> ");
    for (int i = 0; i < 4100; ++i) {
        message += thumb;
    }
    const TelegramCommand parsed = TelegramCommand::parse(message);
    ASSERT_EQ(parsed.kind, CommandKind::runInActive);
    // The "> " takes 2 of the 4096 characters and leaves 4094 thumbs of the 4100. A limit counted
    // in UTF-16 units would leave 4094 / 4, or 1023 thumbs and half of another.
    EXPECT_EQ(parsed.text, QString(thumb).repeated(4094));
}

// Both the value and the length are limited: "00009" gives 9, "10000" has as many digits but is
// over 9999, and "000001" is refused for its six digits. Blanks, tabs and no-break spaces around
// the number are dropped, but a line break is not, so "1\n" gives nothing.
TEST(TelegramCommand, TerminalNumbersAreOneToFourDigitsOfASCII) {
    const struct {
        QString text;
        std::optional<int> index;
    } cases[] = {
        {"1", 1},      {"9999", 9999}, {"0042", 42},   {" \t7\u00a0", 7}, {"00009", 9}, {"0", {}},
        {"10000", {}}, {"000001", {}}, {"", {}},       {"  ", {}},        {"-1", {}},   {"+1", {}},
        {"1.0", {}},   {"1 2", {}},    {"\u0661", {}}, {"\uff11", {}},    {"1\n", {}},  {"x", {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(TelegramCommand::terminalIndex(row.text), row.index);
    }
}

} // namespace

// The terminal and text appear in the description only when the command has them, so "new" has no
// parentheses. An empty text still counts as present and prints as a pair of quotes.
TEST(TelegramCommand, DescriptionsNameTheCaseAndItsValues) {
    EXPECT_EQ(TelegramCommand::parse("list").description(), "listTerminals");
    EXPECT_EQ(TelegramCommand::parse("3").description(), "selectTerminal(3)");
    EXPECT_EQ(TelegramCommand::parse("2 > ls -la").description(), "runInTerminal(2, \"ls -la\")");
    EXPECT_EQ(TelegramCommand::parse("new").description(), "newTerminal");
    EXPECT_EQ(TelegramCommand::parse("").description(), "unknown(\"\")");
}
