/*
 * Walks the screen text from its last line upwards, feeds each non-empty line into one evidence
 * record, and decides from that record once the walk ends. A flag in the record is never cleared
 * once set, so the pieces of evidence may come from different lines and in any order.
 */
#include "Services/ClaudeInputParser.h"

#include "Services/CharacterSpans.h"
#include "Services/LowercaseSearch.h"
#include "Services/Text.h"

#include <array>

namespace korvane::ClaudeInputParser {

namespace {

constexpr qsizetype kLinesExamined = 16;

constexpr std::array<char16_t, 8> kBoxCorners{
    0x256D, 0x256E, 0x2570, 0x256F, // rounded
    0x250C, 0x2510, 0x2514, 0x2518, // square
};
constexpr char16_t kBoxVertical = 0x2502;
constexpr std::array<char16_t, 3> kPromptGlyphs{u'>', 0x276F, 0x00BB};
constexpr std::array<QStringView, 6> kFooterMarkers{
    u"for agents", u"for shortcuts", u"for newline", u"? for", u"\u23CE send", u"to send",
};

bool isOneOf(const text::CharacterSpans &chars, qsizetype index, const auto &units) {
    for (char16_t unit : units) {
        if (chars.is(index, unit)) {
            return true;
        }
    }
    return false;
}

// Empty text has no first character, so the size test answers false before index 0 is looked at.
bool startsWithPromptGlyph(QStringView text) {
    const text::CharacterSpans first(text::firstCharacters(text, 1));
    return first.size() == 1 && isOneOf(first, 0, kPromptGlyphs);
}

struct LineEvidence {
    bool corner = false;
    bool boxPrompt = false;
    bool promptLine = false;
    bool footer = false;
};

void examine(QStringView line, LineEvidence &evidence) {
    const text::CharacterSpans chars(line);
    qsizetype firstVertical = -1;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (!evidence.corner && isOneOf(chars, i, kBoxCorners)) {
            evidence.corner = true;
        }
        if (firstVertical < 0 && chars.is(i, kBoxVertical)) {
            firstVertical = i;
        }
    }
    if (firstVertical >= 0 && !evidence.boxPrompt) {
        // firstVertical counts characters while sliced() wants a UTF-16 offset, so start()
        // converts between the two.
        QStringView content = line.sliced(chars.start(firstVertical + 1));
        // Further bars are stripped along with the spaces, so "│ │ > hi │" comes down to "> hi". A
        // line of bars and spaces alone ends up empty, which is no prompt.
        while (!content.isEmpty() && (content.front() == u' ' || content.front() == kBoxVertical)) {
            content = content.sliced(1);
        }
        while (!content.isEmpty() && (content.back() == u' ' || content.back() == kBoxVertical)) {
            content.chop(1);
        }
        evidence.boxPrompt = startsWithPromptGlyph(content);
    }
    if (!evidence.promptLine) {
        evidence.promptLine = startsWithPromptGlyph(text::trimmedSpacesAndTabs(line));
    }
    if (!evidence.footer) {
        for (QStringView marker : kFooterMarkers) {
            // Markers hold no line feed, so searching line by line finds what
            // a search of the joined lines would.
            if (text::lowercasedContains(line, marker)) {
                evidence.footer = true;
                break;
            }
        }
    }
}

} // namespace

bool hasInputBox(QStringView screen) {
    LineEvidence evidence;
    qsizetype examined = 0;
    qsizetype end = screen.size();
    // With "a\n\nb" the walk examines "b", passes the empty line without counting it, then
    // examines "a". A line of spaces does count. The test for end > 0 also keeps lastIndexOf()
    // from being given -1, which would start it at the end of the text again.
    while (end > 0 && examined < kLinesExamined) {
        const qsizetype newline = screen.lastIndexOf(u'\n', end - 1);
        const qsizetype begin = newline + 1;
        if (begin < end) {
            examine(screen.sliced(begin, end - begin), evidence);
            ++examined;
        }
        end = newline < 0 ? 0 : newline;
    }
    if (evidence.corner && evidence.boxPrompt) {
        return true;
    }
    return evidence.promptLine && evidence.footer;
}

} // namespace korvane::ClaudeInputParser
