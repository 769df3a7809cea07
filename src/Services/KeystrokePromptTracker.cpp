/*
 * Turns typed bytes back into the line they spell. A byte first passes the escape-sequence state,
 * then the editing keys, and otherwise joins pendingUTF8_ until those bytes can move to line_ as
 * text. The keys that delete or submit first flush pending bytes and then cut the line, so they
 * act on what immediate decoding and cutting would have left.
 */
#include "Services/KeystrokePromptTracker.h"

#include "Services/CharacterSpans.h"
#include "Services/Text.h"

#include <QStringDecoder>

namespace korvane {

namespace {

// Past this many code units the line is cut even without an edit, to bound memory.
constexpr qsizetype kLazyCutUnits = 4 * KeystrokePromptTracker::kMaxLineCharacters;
constexpr qsizetype kMaxPendingBytes = 4;

std::optional<QString> decodeStrictly(const QByteArray &bytes) {
    // Stateless makes a truncated sequence an error instead of state held for a next call, so 0xC3
    // alone gives nothing, while 0xC3 0xA9 gives "é".
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<QString> KeystrokePromptTracker::feedByte(unsigned char byte) {
    if (inEscape_) {
        // Zero means the byte right after ESC is due. It needs its own test because '[' (0x5B)
        // lies within the final-byte range below and would end the sequence at once.
        if (escLength_ == 0) {
            if (byte == '[') {
                escLength_ = 1;
            } else {
                inEscape_ = false;
            }
        } else if (byte >= 0x40 && byte <= 0x7E) {
            inEscape_ = false;
            escLength_ = 0;
        } else {
            ++escLength_;
        }
        return std::nullopt;
    }
    switch (byte) {
    case 3:  // Ctrl-C
    case 4:  // Ctrl-D
    case 21: // Ctrl-U
        pendingUTF8_.clear();
        line_.clear();
        return std::nullopt;
    case 8:
    case 127:
        flushPendingText(true);
        // Cut before deleting: with 4001 plain letters this leaves 3999, while the other order
        // would leave 4000.
        enforceLineLimit();
        if (!line_.isEmpty()) {
            line_.truncate(text::characterBoundaryBefore(line_, line_.size()));
        }
        return std::nullopt;
    case 10:
    case 13: {
        flushPendingText(true);
        enforceLineLimit();
        QString submitted = text::trimmedWhitespace(line_);
        line_.clear();
        if (submitted.isEmpty()) {
            return std::nullopt;
        }
        return submitted;
    }
    case 23: // Ctrl-W
        flushPendingText(true);
        enforceLineLimit();
        line_ = deletingLastWord(line_);
        return std::nullopt;
    case 27:
        inEscape_ = true;
        escLength_ = 0;
        return std::nullopt;
    default:
        break;
    }
    if (byte < 32) {
        return std::nullopt; // tab and the other control keys
    }
    pendingUTF8_.append(char(byte));
    // A stray 0xFF never decodes, so it holds back what follows until the fifth byte; then all
    // five are decoded, with a replacement character for the bad one.
    flushPendingText(pendingUTF8_.size() > kMaxPendingBytes);
    return std::nullopt;
}

void KeystrokePromptTracker::flushPendingText(bool replacingInvalid) {
    if (pendingUTF8_.isEmpty()) {
        return;
    }
    if (replacingInvalid) {
        line_.append(QString::fromUtf8(pendingUTF8_));
    } else if (const std::optional<QString> text = decodeStrictly(pendingUTF8_)) {
        line_.append(*text);
    } else {
        return; // typically the first bytes of a character still arriving
    }
    pendingUTF8_.clear();
    if (line_.size() > kLazyCutUnits) {
        enforceLineLimit();
    }
}

void KeystrokePromptTracker::enforceLineLimit() {
    if (line_.size() > kMaxLineCharacters) {
        line_ = text::lastCharacters(line_, kMaxLineCharacters).toString();
    }
}

QString KeystrokePromptTracker::deletingLastWord(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ') {
        --end;
    }
    // For "git commit " end is 10 and the space found is at 3, so "git " stays, its space
    // included.
    const qsizetype spaceBefore = text.lastIndexOf(u' ', end - 1);
    return end == 0 || spaceBefore < 0 ? QString() : text.left(spaceBefore + 1);
}

} // namespace korvane
