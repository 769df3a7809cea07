/*
 * Checks that text turned into one shell word survives the shell unchanged. A shell path is mapped
 * to a dialect, bytes are decoded to a QString that remembers those that are not UTF-8, and the
 * quoter returns either a quoted word or nothing when the dialect cannot express the text. The
 * first tests pin exact spellings and refusals; the last one passes the quoted words to real
 * shells and compares what they print with the original bytes. The table of hostile texts is
 * shared by the refusal test and the real-shell test.
 */
#include "Services/ProcessRunner.h"
#include "Services/ShellQuote.h"
#include "Services/Utf8.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using korvane::ProcessRequest;
using korvane::ProcessResult;
using korvane::ProcessRunner;
using korvane::ShellDialect;
using korvane::shellDialectOf;
using korvane::shellQuote;
namespace utf8 = korvane::utf8;

namespace {

// Other_Control is Unicode category Cc, which covers U+0000 to U+001F and also U+007F to U+009F,
// so DEL and the C1 character NEL count as controls just as ESC does.
bool holdsControl(const QString &text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Texts that hold what a line editor acts on, with the bytes each must give.
const struct {
    const char *label;
    QByteArray bytes;
} kHostile[] = {
    {"Ctrl-U", "x\x15touch PWNED #"},
    {"Ctrl-C", "x\x03touch PWNED"},
    {"ESC", "x\x1b[200~y"},
    {"DEL", "x\x7fy"},
    {"newline", "x\ntouch PWNED\n"},
    {"tab and CR", "a\tb\rc"},
    {"C1 NEL", "x\xc2\x85y"},
    {"quote, backslash and bang with a control", "it's \\ !! \x01"},
    {"not UTF-8", "caf\xe9 \xff\xfe"},
    {"a cut character", "x\xe2\x82"},
};

} // namespace

TEST(ShellQuote, PlainTextGoesInSingleQuotes) {
    for (const ShellDialect dialect : {ShellDialect::Posix, ShellDialect::BashOrZsh}) {
        EXPECT_EQ(shellQuote("", dialect), "''");
        EXPECT_EQ(shellQuote("plain", dialect), "'plain'");
        // A single quote cannot appear inside single quotes here, so the word is closed, an
        // escaped quote is added and the word is reopened: it's becomes 'it'\''s'.
        EXPECT_EQ(shellQuote("it's", dialect), "'it'\\''s'");
    }
    // Inside fish's single quotes a backslash escapes a quote or another backslash, so both are
    // escaped in place: x\' becomes x\\\' and the word stays open up to its final quote.
    EXPECT_EQ(shellQuote("x\\';touch PWNED;#", ShellDialect::Fish), "'x\\\\\\';touch PWNED;#'");
}

TEST(ShellQuote, TheDialectFollowsTheShellsNameAndUnknownShellsGetNothing) {
    const struct {
        const char *path;
        ShellDialect dialect;
    } cases[] = {
        {"/usr/bin/zsh-5.9", ShellDialect::BashOrZsh},
        {"/bin/bash", ShellDialect::BashOrZsh},
        {"-bash", ShellDialect::BashOrZsh},
        {"/usr/bin/fish", ShellDialect::Fish},
        {"/bin/sh", ShellDialect::Posix},
        {"/bin/dash", ShellDialect::Posix},
        {"/usr/bin/ksh93", ShellDialect::Posix},
        {"/usr/bin/tcsh", ShellDialect::Unsupported},
        {"/bin/csh", ShellDialect::Unsupported},
        {"/usr/bin/nu", ShellDialect::Unsupported},
        {"", ShellDialect::Unsupported},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shellDialectOf(c.path), c.dialect) << c.path;
    }
    // An unsupported dialect refuses even text that needs no escaping, so a caller must handle an
    // empty result for any input.
    EXPECT_EQ(shellQuote("plain", ShellDialect::Unsupported), std::nullopt);
}

TEST(ShellQuote, ControlCharactersAndForeignBytesAreSpelledAsEscapesOrRefused) {
    for (const auto &c : kHostile) {
        SCOPED_TRACE(c.label);
        const QString text = utf8::decodeKeepingBytes(c.bytes);
        const std::optional<QString> quoted = shellQuote(text, ShellDialect::BashOrZsh);
        ASSERT_TRUE(quoted);
        EXPECT_TRUE(quoted->startsWith("$'"));
        // The escapes must spell controls in printable characters, since a raw one would be acted
        // on by a line editor before the shell parsed the quotes.
        EXPECT_FALSE(holdsControl(*quoted)) << quoted->toStdString();
        // A POSIX shell has no escapes, and fish's are not used: such text is
        // refused, not typed.
        EXPECT_EQ(shellQuote(text, ShellDialect::Posix), std::nullopt);
        EXPECT_EQ(shellQuote(text, ShellDialect::Fish), std::nullopt);
    }
    // Nothing can carry a NUL.
    EXPECT_EQ(shellQuote(QString(QChar(0)), ShellDialect::BashOrZsh), std::nullopt);
}

TEST(ShellQuote, KeptBytesRoundTrip) {
    const QByteArray name = "dir \xe9t\xc3\xa9 \xf0\x9f\x98\x80 \xff";
    const QString kept = utf8::decodeKeepingBytes(name);
    EXPECT_EQ(utf8::encodeKeptBytes(kept), name);
    // Valid UTF-8 must decode just as Qt decodes it; the real-shell test relies on this to tell
    // foreign bytes from ordinary text.
    EXPECT_EQ(utf8::decodeKeepingBytes("valid \xc3\xa9"), QString::fromUtf8("valid \xc3\xa9"));
}

// Every nasty text, quoted and given to a real shell, comes back exactly, as
// bytes; fish and dash refuse text that needs escapes.
TEST(ShellQuote, RealShellsReadBackTheExactBytes) {
    QList<QByteArray> nasty = {
        "",
        "two words",
        "  leading and trailing  ",
        "it's",
        "''",
        "\"double\" quotes",
        "a; rm -rf /nonexistent-korvane-test",
        "$(echo injected)",
        "`echo injected`",
        "${HOME} $HOME $0 $$ $?",
        "back\\slash \\n \\",
        "x\\';touch PWNED;#",
        "\\'\\\\'\\",
        "glob * ? [a-z] ~ ~root",
        "!bang !! !$ ^x^y",
        "| & && || > < >> <<EOF ( ) { } #comment",
        "non-ASCII: \xC3\xA9t\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80",
        "-n",
        "--",
        "=x",
    };
    for (const auto &c : kHostile) {
        nasty.append(c.bytes);
    }
    for (const char *shell : {"/bin/bash", "/usr/bin/zsh", "/usr/bin/fish", "/bin/dash"}) {
        const ShellDialect dialect = shellDialectOf(QString::fromLatin1(shell));
        for (const QByteArray &bytes : nasty) {
            SCOPED_TRACE(std::string(shell) + ": " + bytes.toStdString());
            const QString text = utf8::decodeKeepingBytes(bytes);
            const std::optional<QString> quoted = shellQuote(text, dialect);
            if (dialect != ShellDialect::BashOrZsh && !quoted) {
                // A refusal is justified by a control character or by bytes that are not UTF-8.
                // For the latter, fromUtf8 puts in replacement characters while the keeping
                // decoder does not, so the two strings differ.
                EXPECT_TRUE(holdsControl(text) || text != QString::fromUtf8(bytes)) << "refused only when needed";
                continue;
            }
            ASSERT_TRUE(quoted);
            ProcessRequest request;
            request.program = shell;
            // The fixed %s format makes printf copy its argument without reading backslashes or
            // percent signs in it, and adds no newline, so the output can be compared exactly.
            request.arguments = {"-c", "printf %s " + *quoted};
            request.environment = QStringList{"LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
            request.timeout = std::chrono::seconds(10);
            const ProcessResult result = ProcessRunner::run(request);
            ASSERT_EQ(result.outcome, ProcessResult::Outcome::Exited) << result.failure.toStdString();
            EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
            EXPECT_EQ(result.standardOutput, bytes);
        }
    }
}
