#include "Services/ProcessRunner.h"
#include "Services/ShellQuote.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using korvane::ProcessRequest;
using korvane::ProcessResult;
using korvane::ProcessRunner;
using korvane::shellQuote;

TEST(ShellQuote, WrapsInSingleQuotes) {
    EXPECT_EQ(shellQuote(""), "''");
    EXPECT_EQ(shellQuote("plain"), "'plain'");
    EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
}

// Every nasty text, quoted and typed into a real shell, comes back exactly.
TEST(ShellQuote, RealShellsReadBackTheExactText) {
    const QStringList nasty = {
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
        "line one\nline two\n",
        "tab\tand\rcarriage",
        "glob * ? [a-z] ~ ~root",
        "!bang !! !$ ^x^y",
        "| & && || > < >> <<EOF ( ) { } #comment",
        QString::fromUtf8("non-ASCII: \xC3\xA9t\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80"),
        "-n",
        "--",
        "=x",
    };
    for (const char *shell : {"/bin/bash", "/usr/bin/zsh"}) {
        for (const QString &text : nasty) {
            SCOPED_TRACE(std::string(shell) + ": " + text.toStdString());
            ProcessRequest request;
            request.program = shell;
            request.arguments = {"-c", "printf %s " + shellQuote(text)};
            request.timeout = std::chrono::seconds(10);
            const ProcessResult result = ProcessRunner::run(request);
            ASSERT_EQ(result.outcome, ProcessResult::Outcome::Exited) << result.failure.toStdString();
            EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
            EXPECT_EQ(QString::fromUtf8(result.standardOutput), text);
        }
    }
}
