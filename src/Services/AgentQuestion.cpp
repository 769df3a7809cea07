#include "Services/AgentQuestion.h"

#include "Services/Text.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace korvane::AgentQuestion {

namespace {

// Only the bottom of the screen asks: a question scrolled further up was
// answered.
constexpr int kWindowLines = 12;

// The agent asking leave to act: "Do you want to proceed?", "… to make
// this edit to index.html?", "… to create notes.txt?".
const QLatin1String kPermissionPhrases[] = {
    QLatin1String("do you want to"),
};

// "(y/n)", "(Y/n)", "[y/N]", "[y/n/a]", "(yes/no)": the answers a line
// offers, in brackets.
const QRegularExpression &answerList() {
    static const QRegularExpression pattern(QStringLiteral(R"([(\[]\s*y(?:es)?\s*/\s*n(?:o)?(?:\s*/\s*\w+)*\s*[)\]])"));
    return pattern;
}

// One option of a numbered menu: its number, after any box edge and the
// cursor that marks the chosen option.
const QRegularExpression &menuOption() {
    static const QRegularExpression pattern(
        QStringLiteral("^[\\s\u2502|]*(?<cursor>[\u276F\u203A>\u25B6\u2192\u25CF])?\\s*(?<number>[1-9])[.)]\\s+\\S"));
    return pattern;
}

// Options numbered 1, 2, … on consecutive lines, at least two, one of them
// under the cursor: a choice waiting for the user, not a numbered list the
// agent wrote.
bool showsChoiceMenu(const QString &window) {
    int next = 0; // the number the running menu's next option has; 0: none runs
    bool cursor = false;
    for (const QString &line : window.split(u'\n')) {
        const QRegularExpressionMatch option = menuOption().match(line);
        const int number = option.hasMatch() ? option.captured(u"number").toInt() : 0;
        if (number == 1 || (next > 0 && number == next)) {
            cursor = (number != 1 && cursor) || option.hasCaptured(u"cursor");
            next = number + 1;
            continue;
        }
        if (next > 2 && cursor) {
            return true;
        }
        next = 0;
        cursor = false;
    }
    return next > 2 && cursor;
}

template <typename Phrases>
bool containsAny(const QString &window, const Phrases &phrases) {
    return std::any_of(std::begin(phrases), std::end(phrases),
                       [&](const auto &phrase) { return window.contains(phrase); });
}

} // namespace

const QList<QString> &promptPhrases() {
    static const QList<QString> phrases{
        QStringLiteral("do you want to proceed"),
        QStringLiteral("trust this folder"),
        QStringLiteral("enter to confirm"),
        QStringLiteral("\u276F 1."),
        QStringLiteral("1. yes"),
        QStringLiteral("esc to cancel"),
        QStringLiteral("(y/n)"),
        QStringLiteral("[y/n]"),
        QStringLiteral("press enter to continue"),
    };
    return phrases;
}

bool isOpenOn(QStringView screen) {
    const QString window = text::lastNonEmptyLines(screen, kWindowLines).toLower();
    return containsAny(window, promptPhrases()) || window.contains(answerList()) || showsChoiceMenu(window);
}

bool asksPermission(QStringView screen) {
    const QString window = text::lastNonEmptyLines(screen, kWindowLines).toLower();
    return containsAny(window, kPermissionPhrases) || window.contains(answerList());
}

bool showsTrustPrompt(const QString &screen) {
    return screen.contains(QStringLiteral("do you trust")) || screen.contains(QStringLiteral("trust the files")) ||
           (screen.contains(QStringLiteral("trust")) && screen.contains(QStringLiteral("folder")));
}

bool showsFirstRunQuestion(const QString &screen) {
    return showsTrustPrompt(screen) || screen.contains(QStringLiteral("choose the text style")) ||
           (screen.contains(QStringLiteral("dark mode")) && screen.contains(QStringLiteral("light mode"))) ||
           screen.contains(QStringLiteral("yes, proceed")) ||
           screen.contains(QStringLiteral("press enter to continue"));
}

bool showsQuestion(const QString &screen) {
    return showsFirstRunQuestion(screen) || isOpenOn(screen);
}

bool showsInputBox(const QString &screen) {
    static const QStringList kMarkers{
        QStringLiteral("? for shortcuts"), QStringLiteral("for shortcuts"), QStringLiteral("bypass permissions"),
        QStringLiteral("try \""),          QStringLiteral("\u2502 >"),      QStringLiteral("\u2570"),
    };
    return std::any_of(kMarkers.begin(), kMarkers.end(),
                       [&](const QString &marker) { return screen.contains(marker); });
}

} // namespace korvane::AgentQuestion
