// Every writer of a session's terminal, found in the sources themselves. The
// app's own writers reach a terminal only through its two doors: text for an
// agent through AgentConversation's AgentInput, the app's command lines
// through ShellInput, each checking at the moment of writing that what it
// writes for holds the terminal. The user's own keys (typed, pasted from the
// clipboard, the mouse) reach it through the terminal's view. The bridge's
// own writes are open to the doors alone (the compiler holds that); this
// walk finds the ways around them: the terminal or its engine written to
// directly, or text pasted in as if the user had.
#include "Models/ShellInput.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

using namespace korvane;

namespace {

// The source with its comments and its string and character literals
// blanked out (line ends kept), so only code is read.
QString codeOf(const QString &source) {
    QString code = source;
    qsizetype i = 0;
    const auto blank = [&code](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < code.size(); ++k) {
            if (code[k] != u'\n') {
                code[k] = u' ';
            }
        }
    };
    static const QRegularExpression rawOpening(QStringLiteral(R"re((?:u8|u|U|L)?R"([^()\\\s]{0,16})\()re"));
    const auto identifierAt = [&code](qsizetype k) {
        return k >= 0 && k < code.size() && (code[k].isLetterOrNumber() || code[k] == u'_');
    };
    while (i < code.size()) {
        const QStringView rest = QStringView(code).mid(i);
        if (rest.startsWith(u"//")) {
            const qsizetype end = code.indexOf(u'\n', i);
            blank(i, end < 0 ? code.size() : end);
            i = end < 0 ? code.size() : end;
        } else if (rest.startsWith(u"/*")) {
            const qsizetype end = code.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? code.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (const QRegularExpressionMatch raw =
                       QStringLiteral("uULR").contains(code[i]) && !identifierAt(i - 1)
                           ? rawOpening.match(code, i, QRegularExpression::NormalMatch,
                                              QRegularExpression::AnchorAtOffsetMatchOption)
                           : QRegularExpressionMatch();
                   raw.hasMatch()) {
            const QString closing = u')' + raw.captured(1) + u'"';
            const qsizetype end = code.indexOf(closing, raw.capturedEnd());
            const qsizetype stop = end < 0 ? code.size() : end + closing.size();
            blank(i, stop);
            i = stop;
        } else if (code[i] == u'"' || (code[i] == u'\'' && (i == 0 || !code[i - 1].isDigit()))) {
            // A quote after a digit separates its digits (1'000).
            const QChar quote = code[i];
            qsizetype k = i + 1;
            while (k < code.size() && code[k] != quote && code[k] != u'\n') {
                k += code[k] == u'\\' ? 2 : 1;
            }
            blank(i, k + 1);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return code;
}

// The number of arguments of the call whose "(" is at `open`.
int argumentsOf(const QString &code, qsizetype open) {
    int depth = 0;
    int commas = 0;
    bool any = false;
    for (qsizetype k = open; k < code.size(); ++k) {
        const QChar c = code[k];
        if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (--depth == 0) {
                return any ? commas + 1 : 0;
            }
        } else if (depth == 1 && c == u',') {
            ++commas;
        } else if (depth >= 1 && !c.isSpace()) {
            any = true;
        }
    }
    return any ? commas + 1 : 0;
}

// A call that writes into a terminal: its receiver ends as the pattern says,
// and it takes as many arguments as the write does.
struct WriteForm {
    const char *what;
    QRegularExpression call; // ends at the call's "("
    int arguments;           // -1: any number
};

const QList<WriteForm> &writeForms() {
    static const QList<WriteForm> forms{
        {"the bridge's writes",
         QRegularExpression(
             QStringLiteral(R"(\b\w*[bB]ridge\w*(\(\))?\s*(\.|->)\s*(send|sendRaw|sendControl|sendKey)\s*\()")),
         1},
        {"the terminal written to",
         QRegularExpression(QStringLiteral(R"(\b\w*[tT]erminal_?(\(\))?\s*(\.|->)\s*(send|sendText)\s*\()")), 1},
        {"the engine's input",
         QRegularExpression(QStringLiteral(
             R"(\bengine(_|\(\))?\s*(\.|->)\s*(paste|send|key|character|mouseButton|mouseMove|focusChanged)\s*\()")),
         -1},
        {"keys made up and sent", QRegularExpression(QStringLiteral(R"(\bTerminalKeyEncoder\s*::\s*send\s*\()")), -1},
        {"text pasted as if the user had", QRegularExpression(QStringLiteral(R"((\.|->)\s*pasteText\s*\()")), -1},
        {"the pseudo-terminal written to",
         QRegularExpression(QStringLiteral(R"(\bpty_?(\(\))?\s*(\.|->)\s*write\s*\()")), -1},
    };
    return forms;
}

struct Writer {
    QString file; // relative to src/
    int line = 0;
    QString what;

    QString text() const { return file + u':' + QString::number(line) + QStringLiteral(": ") + what; }
};

// Every write into a terminal in the source of `file` (relative to src/).
QList<Writer> writersIn(const QString &file, const QString &source) {
    const QString code = codeOf(source);
    QList<Writer> found;
    for (const WriteForm &form : writeForms()) {
        QRegularExpressionMatchIterator it = form.call.globalMatch(code);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype open = match.capturedEnd() - 1;
            if (form.arguments >= 0 && argumentsOf(code, open) != form.arguments) {
                continue;
            }
            found.append({file, int(code.left(match.capturedStart()).count(u'\n')) + 1, QString::fromUtf8(form.what)});
        }
    }
    return found;
}

// The places a terminal may be written from: the two doors, the bridge that
// carries their writes, and the terminal itself (its engine, and the view
// that turns the user's keys, pastes and mouse into input).
bool isADoor(const QString &file) {
    static const QSet<QString> doors{QStringLiteral("Models/AgentInput.cpp"), QStringLiteral("Models/ShellInput.cpp"),
                                     QStringLiteral("Models/TerminalBridge.cpp")};
    return doors.contains(file) || file.startsWith(QStringLiteral("terminal/"));
}

QString sourceRoot() {
    return QStringLiteral(KORVANE_SOURCE_DIR "/src");
}

// Every file of the application's sources, relative to src/.
QStringList sourceFiles() {
    QStringList files;
    QDirIterator it(sourceRoot(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    const QDir root(sourceRoot());
    while (it.hasNext()) {
        files.append(root.relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

QString readSource(const QString &file) {
    QFile source(sourceRoot() + u'/' + file);
    return source.open(QIODevice::ReadOnly) ? QString::fromUtf8(source.readAll()) : QString();
}

TEST(TerminalDoors, EveryWriterOfATerminalInTheSourcesIsADoorOrTheUsersOwnKeys) {
    const QStringList files = sourceFiles();
    ASSERT_GT(files.size(), 100) << "the sources were not found under " << sourceRoot().toStdString();
    QStringList aroundTheDoors;
    QSet<QString> writingFiles;
    for (const QString &file : files) {
        for (const Writer &writer : writersIn(file, readSource(file))) {
            writingFiles.insert(writer.file);
            if (!isADoor(writer.file)) {
                aroundTheDoors.append(writer.text());
            }
        }
    }
    EXPECT_TRUE(aroundTheDoors.isEmpty()) << "written around the doors:\n" << aroundTheDoors.join(u'\n').toStdString();
    // The walk sees the writes it is there to find: each door writes, and so
    // does the terminal's view with the user's keys.
    for (const char *door :
         {"Models/AgentInput.cpp", "Models/ShellInput.cpp", "Models/TerminalBridge.cpp", "terminal/TerminalView.cpp"}) {
        EXPECT_TRUE(writingFiles.contains(QString::fromUtf8(door))) << door;
    }
}

// Each way around the doors, planted in a file of the app's, is found; what
// only looks like one is not.
TEST(TerminalDoors, TheWalkFindsEveryFormOfARawWrite) {
    const struct {
        const char *code;
        bool raw;
    } cases[] = {
        {"session->bridge().send(line);", true},
        {"bridge_->sendRaw(text);", true},
        {"m_bridge->sendControl(0x15);", true},
        {"terminal.bridge().sendKey(TerminalKey::Up);", true},
        {"session.bridge().terminal().send(QByteArrayView(\"ls\\r\"));", true},
        {"bridge().terminal().sendText(line);", true},
        {"weak->bridge().sharedTerminal()->send(bytes);", true},
        {"view->terminal().engine().paste(std::string_view(bytes));", true},
        {"emulator->pasteText(modelReply);", true},
        {"TerminalKeyEncoder::send(terminal, event);", true},
        {"bridge_->send(\n    text);", true},
        {"telegram_->send(helpText(), chatID_, done);", false},
        {"bridge_->send(helpText(), chatID_, [self](bool) {});", false},
        {"// bridge_->send(line);", false},
        {"const char *note = \"bridge_->send(line);\";", false},
        {"/* m_bridge->sendRaw(x); */", false},
        {"guard->paste();", false},
        {"socket->send(frame);", false},
    };
    for (const auto &c : cases) {
        const QString source =
            QStringLiteral("void planted() {\n    ") + QString::fromUtf8(c.code) + QStringLiteral("\n}\n");
        const QList<Writer> found = writersIn(QStringLiteral("Models/Planted.cpp"), source);
        EXPECT_EQ(!found.isEmpty(), c.raw) << c.code;
        if (c.raw && !found.isEmpty()) {
            EXPECT_EQ(found.first().line, 2) << c.code;
        }
    }
    EXPECT_TRUE(
        writersIn(QStringLiteral("Models/ShellInput.cpp"), readSource(QStringLiteral("Models/ShellInput.cpp"))).size() >
        0);
}

} // namespace
