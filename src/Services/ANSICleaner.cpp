/*
 * Cleans shell output in two passes: feed() scans the chunk for escape sequences, keeps the colour
 * ones and drops the prompt region, then dropMarkLines() removes lone "%" lines from what is left.
 * Both passes carry state from chunk to chunk, the first an unfinished sequence and whether a
 * prompt is open, the second the line not yet decided, so chunks must be fed in order.
 * dropZshPartialLineMarkers() does the line removal alone, on a complete text.
 */
#include "Services/ANSICleaner.h"

#include "Services/EscapeScanning.h"

namespace korvane {

using namespace escapes;

QString ANSICleaner::feed(QStringView text) {
    const QStringView buffer = joinCarry(carry_, text, scratch_);
    const char16_t *in = units(buffer);
    const qsizetype size = buffer.size();

    // The kept text does not outgrow the buffer, so one allocation is enough; truncate() cuts off
    // the unwritten rest.
    QString output(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(output.data());
    qsizetype written = 0;
    qsizetype unfinishedAt = -1;

    qsizetype i = 0;
    while (i < size) {
        if (in[i] != kEsc) {
            const qsizetype end = nextEscape(in, i, size);
            if (!inPromptRegion_) {
                written += copyKeptText(in, i, end, out + written);
            }
            i = end;
            continue;
        }
        // What a final ESC starts shows only with the next chunk.
        if (i + 1 >= size) {
            unfinishedAt = i;
            break;
        }
        const char16_t next = in[i + 1];
        if (next == u']') {
            const OscEnd end = findOscEnd(in, i + 2, size);
            if (!end.found()) {
                unfinishedAt = i;
                break;
            }
            const QStringView payload = buffer.sliced(i + 2, end.payloadEnd - (i + 2));
            if (payload.contains(u"697;StartPrompt") || payload.startsWith(u"133;A")) {
                inPromptRegion_ = true;
            } else if (payload.contains(u"697;PreExec") || payload.startsWith(u"133;C")) {
                inPromptRegion_ = false;
            }
            i = end.next;
        } else if (next == u'[') {
            const qsizetype final = findControlFinal(in, i + 2, size);
            if (final < 0) {
                unfinishedAt = i;
                break;
            }
            // Colour changes inside the prompt are dropped too, so that they do not run into the
            // command's output.
            if (in[final] == u'm' && !inPromptRegion_) {
                copyUnits(in + i, final + 1 - i, out + written);
                written += final + 1 - i;
            }
            i = final + 1;
        } else {
            i += 2;
        }
    }
    output.truncate(written);
    keepCarry(carry_, buffer, unfinishedAt, kCarryLimit);
    return dropMarkLines(output);
}

QString ANSICleaner::finish() {
    QString tail;
    if (!lineKept_ && !heldLineHasMark_) {
        // After "a\n" feed() has given out only "a"; the waiting line feed comes out here.
        if (keptAnyLine_) {
            tail.append(u'\n');
        }
        tail.append(heldLine_);
    }
    heldLine_.clear();
    heldLineHasMark_ = false;
    lineKept_ = false;
    keptAnyLine_ = false;
    return tail;
}

QString ANSICleaner::dropMarkLines(QStringView text) {
    QString result;
    result.reserve(text.size() + heldLine_.size() + 1);
    const qsizetype size = text.size();
    qsizetype i = 0;
    // Settles the held line as kept: first the line feed owed since the last kept line, then the
    // held start. For "a\n%\nb" that line feed is written only once b is reached, which gives
    // "a\nb".
    const auto keepLine = [&] {
        if (keptAnyLine_) {
            result.append(u'\n');
        }
        result.append(heldLine_);
        heldLine_.clear();
        heldLineHasMark_ = false;
        keptAnyLine_ = true;
    };
    while (i < size) {
        if (lineKept_) {
            const qsizetype lineFeed = text.indexOf(u'\n', i);
            const qsizetype end = lineFeed < 0 ? size : lineFeed;
            result.append(text.sliced(i, end - i));
            if (lineFeed < 0) {
                break;
            }
            lineKept_ = false; // its line feed waits for the next kept line
            i = lineFeed + 1;
            continue;
        }
        // Undecided: blanks and at most one "%" keep it undecided.
        const qsizetype start = i;
        while (i < size) {
            const QChar c = text[i];
            if (c == u'\r' || isBlankUnit(c)) {
                ++i;
            } else if (c == u'%' && !heldLineHasMark_) {
                heldLineHasMark_ = true;
                ++i;
            } else {
                // Anything else decides the line, a second "%" included, so "%%" and "50%" are
                // both kept.
                break;
            }
        }
        heldLine_.append(text.sliced(start, i - start));
        if (i == size) {
            break;
        }
        if (text[i] == u'\n') {
            if (heldLineHasMark_) {
                heldLine_.clear(); // a lone "%" line, dropped with its line feed
                heldLineHasMark_ = false;
            } else {
                keepLine(); // a blank line
            }
            ++i;
        } else {
            keepLine();
            lineKept_ = true;
        }
    }
    return result;
}

QString ANSICleaner::dropZshPartialLineMarkers(const QString &text) {
    if (!text.contains(u'%')) {
        return text;
    }
    QString result;
    result.reserve(text.size());
    bool firstKept = true;
    qsizetype lineStart = 0;
    const qsizetype size = text.size();
    // The "<=" also visits the empty line after a final line feed, so "a\n" keeps its ending.
    while (lineStart <= size) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0) {
            lineEnd = size;
        }
        const QStringView line = QStringView(text).sliced(lineStart, lineEnd - lineStart);
        if (!isLonePercentLine(line)) {
            if (!firstKept) {
                result.append(u'\n');
            }
            result.append(line);
            firstKept = false;
        }
        lineStart = lineEnd + 1;
    }
    return result;
}

} // namespace korvane
