#include "Services/NotebookParser.h"

#include "Services/ANSICleaner.h"
#include "Services/CLIProvider.h"
#include "Services/CharacterSpans.h"
#include "Services/EscapeScanning.h"
#include "Services/Text.h"

#include <algorithm>

namespace korvane {

using namespace escapes;

namespace {

const QString kInteractivePlaceholder = QStringLiteral("(interactive session)");
// Scratch space kept between chunks, in UTF-16 units: as much as an ordinary
// chunk of interactive output needs.
constexpr qsizetype kScratchKeptUnits = 16384;

qsizetype utf8Size(const char16_t *data, qsizetype length) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = data[i];
        // A surrogate pair is four bytes: two for each half. Branch-free, so
        // the loop vectorises.
        bytes += 1 + (c >= 0x80) + ((c >= 0x800) & !(c >= 0xd800 && c < 0xe000));
    }
    return bytes;
}

bool isBlankLine(QStringView line) {
    return std::all_of(line.begin(), line.end(), text::isBlank);
}

std::optional<int> exitStatus(QStringView payload) {
    const QList<QStringView> pieces = payload.split(u';');
    if (pieces.size() < 3) {
        return std::nullopt;
    }
    const QString trimmed = text::trimmedSpacesAndTabs(pieces[2].toString());
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

void NotebookParser::feed(QStringView text) {
    const QStringView buffer = joinCarry(carry_, text, scratch_);
    const char16_t *in = units(buffer);
    const qsizetype size = buffer.size();
    qsizetype unfinishedAt = -1;
    // Text collected between markers never outgrows the chunk.
    if (pending_.size() < size) {
        pending_.resize(size);
    }
    pendingOut_ = reinterpret_cast<char16_t *>(pending_.data());

    qsizetype i = 0;
    while (i < size) {
        if (in[i] != kEsc) {
            const qsizetype end = nextEscape(in, i, size);
            if (collecting()) {
                pendingLength_ += copyKeptText(in, i, end, pendingOut_ + pendingLength_);
            }
            i = end;
            continue;
        }
        if (i + 1 >= size) {
            unfinishedAt = i;
            break;
        }
        const char16_t next = in[i + 1];
        if (next == u'[') {
            const qsizetype final = findControlFinal(in, i + 2, size);
            if (final < 0) {
                unfinishedAt = i;
                break;
            }
            const QStringView sequence = buffer.sliced(i, final + 1 - i);
            if (isAltScreenEnter(sequence, u'h')) {
                flushCollected();
                enterAltScreen();
            } else if (isAltScreenEnter(sequence, u'l')) {
                discardCollected();
                inAltScreen_ = false;
            }
            i = final + 1;
        } else if (next == u']') {
            const OscEnd end = findOscEnd(in, i + 2, size);
            if (!end.found()) {
                unfinishedAt = i;
                break;
            }
            flushCollected();
            handleMarker(buffer.sliced(i + 2, end.payloadEnd - (i + 2)));
            i = end.next;
        } else {
            i += 2;
        }
    }
    flushCollected();
    keepCarry(carry_, buffer, unfinishedAt, kCarryLimit);
    // A flood's chunks are large: scratch areas grown for one are given back
    // rather than kept for the session's life.
    if (pending_.size() > kScratchKeptUnits) {
        pending_ = QString();
        pendingOut_ = nullptr;
    }
    if (scratch_.capacity() > kScratchKeptUnits) {
        scratch_ = QString();
    }
}

void NotebookParser::flushCollected() {
    if (pendingLength_ == 0) {
        return;
    }
    QString &output = cells_[*openIndex_].output;
    output.append(reinterpret_cast<const QChar *>(pendingOut_), pendingLength_);
    pendingLength_ = 0;
    cutOutputPast(cutAtBytes_);
}

void NotebookParser::cutOutputPast(qsizetype bytes) {
    QString &output = cells_[*openIndex_].output;
    // UTF-8 takes at least one and at most three bytes per UTF-16 unit, so
    // the exact size is only counted once the output might pass the limit,
    // and then only over what is new since the last count.
    if (output.size() * 3 <= kOutputByteLimit) {
        return;
    }
    countedBytes_ += utf8Size(units(output) + countedLength_, output.size() - countedLength_);
    countedLength_ = output.size();
    if (countedBytes_ <= bytes) {
        return;
    }
    // Cut in place: the output keeps its capacity for the next stretch.
    output.remove(0, output.size() - text::lastCharacters(output, kOutputKeptCharacters).size());
    output.reserve(kOutputByteLimit + kOutputCutSlack);
    countedLength_ = output.size();
    countedBytes_ = utf8Size(units(output), output.size());
    // Characters of many units can keep more than the limit; the next cut
    // still waits for as much new output as was kept.
    cutAtBytes_ = std::max(kOutputByteLimit, countedBytes_) + kOutputCutSlack;
}

void NotebookParser::discardCollected() {
    pendingLength_ = 0;
}

void NotebookParser::handleMarker(QStringView payload) {
    if (payload.startsWith(u"633;E;") || payload.startsWith(u"633;E=")) {
        // The integration sends the command as the shell holds it: a backslash
        // in it was typed, never an escape to decode.
        pendingCommand_ = payload.sliced(6).toString();
    } else if (payload.startsWith(u"133;A") || payload.contains(u"697;StartPrompt")) {
        inCommandInput_ = false;
    } else if (payload.startsWith(u"133;B")) {
        inCommandInput_ = true;
    } else if (payload.startsWith(u"133;C") || payload.contains(u"697;PreExec")) {
        inCommandInput_ = false;
        openCell(pendingCommand_);
        pendingCommand_.clear();
    } else if (payload.startsWith(u"133;D")) {
        closeCell(exitStatus(payload));
    }
}

void NotebookParser::openCell(const QString &command) {
    if (openIndex_) {
        closeCell(std::nullopt);
    }
    const bool interactive = isInteractiveCommand(command);
    NotebookCell cell;
    cell.id = nextID_++;
    cell.command = command;
    cell.running = true;
    if (interactive) {
        cell.output = kInteractivePlaceholder;
    }
    cells_.append(std::move(cell));
    if (cells_.size() > kMaxCells) {
        cells_.remove(0, cells_.size() - kMaxCells);
    }
    openIndex_ = cells_.size() - 1;
    countedLength_ = 0;
    countedBytes_ = 0;
    cutAtBytes_ = kOutputByteLimit + kOutputCutSlack;
    if (interactive) {
        inAltScreen_ = true;
    }
}

void NotebookParser::closeCell(std::optional<int> exitCode) {
    inAltScreen_ = false;
    if (!openIndex_) {
        return;
    }
    cutOutputPast(kOutputByteLimit);
    NotebookCell &cell = cells_[*openIndex_];
    cell.running = false;
    cell.exitCode = exitCode;
    cell.output = trimTrailingBlankLines(dropPartialLineMarkers(cell.output));
    openIndex_.reset();
}

void NotebookParser::enterAltScreen() {
    inAltScreen_ = true;
    if (openIndex_ && cells_[*openIndex_].output.isEmpty()) {
        cells_[*openIndex_].output = kInteractivePlaceholder;
    }
}

QString NotebookParser::dropPartialLineMarkers(const QString &text) {
    return ANSICleaner::dropZshPartialLineMarkers(text);
}

QString NotebookParser::trimTrailingBlankLines(const QString &text) {
    qsizetype end = text.size();
    while (true) {
        const qsizetype start = end == 0 ? 0 : text.lastIndexOf(u'\n', end - 1) + 1;
        if (!isBlankLine(QStringView(text).sliced(start, end - start))) {
            break;
        }
        if (start == 0) {
            return QString();
        }
        end = start - 1;
    }
    return end == text.size() ? text : text.left(end);
}

bool NotebookParser::isInteractiveCommand(QStringView command) {
    // The agent tools come from the catalogue, so a tool added there is an
    // interactive program here too.
    static const QStringList kInteractiveNames =
        CLIProvider::binaries() +
        QStringList{
            QStringLiteral("aider"),   QStringLiteral("vim"),   QStringLiteral("nvim"),    QStringLiteral("vi"),
            QStringLiteral("nano"),    QStringLiteral("emacs"), QStringLiteral("htop"),    QStringLiteral("top"),
            QStringLiteral("less"),    QStringLiteral("more"),  QStringLiteral("man"),     QStringLiteral("tmux"),
            QStringLiteral("screen"),  QStringLiteral("ssh"),   QStringLiteral("python"),  QStringLiteral("python3"),
            QStringLiteral("node"),    QStringLiteral("irb"),   QStringLiteral("ipython"), QStringLiteral("fzf"),
            QStringLiteral("lazygit"), QStringLiteral("gitui"), QStringLiteral("k9s"),     QStringLiteral("btop")};
    QStringView program;
    for (QStringView piece : command.split(u' ', Qt::SkipEmptyParts)) {
        if (!piece.contains(u'=')) {
            program = piece;
            break;
        }
    }
    while (program.size() > 1 && program.endsWith(u'/')) {
        program.chop(1);
    }
    program = program.sliced(program.lastIndexOf(u'/') + 1);
    const QString name = program.toString().toLower();
    return kInteractiveNames.contains(name);
}

bool NotebookParser::isAltScreenEnter(QStringView sequence, QChar final) {
    // Every switch is a private mode ("ESC [ ?"); colour sequences, the
    // common case, are turned away on their first parameter.
    return sequence.size() > 3 && sequence[2] == u'?' && sequence.endsWith(final) &&
           (sequence.contains(u"?1049") || sequence.contains(u"?1047") || sequence.contains(u"?47"));
}

} // namespace korvane
