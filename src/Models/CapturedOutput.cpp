#include "Models/CapturedOutput.h"

#include "Models/TerminalBridge.h"
#include "Services/ANSICleaner.h"

#include <vector>

namespace korvane {

namespace {
// Output held before it is cleaned, in UTF-16 units, as a multiple of the
// kept size: large enough that a flood is mostly skipped, small enough to
// bound the memory it takes.
constexpr qsizetype kPendingFactor = 8;
// A chunk this short means output has slowed down: what is held is cleaned
// then, once it is more than this share of the kept size, so a quiet
// terminal keeps neither a flood's tail uncleaned nor much text twice (held
// in UTF-16, it takes twice its size again).
constexpr qsizetype kQuietChunk = 4096;
constexpr qsizetype kQuietPendingShare = 8;
// Bytes of cleaned text beyond the kept size that the record still takes,
// so that the cut finds the same character boundary it would have found
// with all of the output before it.
constexpr qsizetype kBoundaryContext = 1024;
} // namespace

CapturedOutput::CapturedOutput(qsizetype capacity)
    : capacity_(capacity), kept_(capacity, CappedByteBuffer::Cut::CharacterBoundary) {}

QString CapturedOutput::cleaned(QStringView text) {
    // A cleaner made for this chunk alone: the record is plain text, not a
    // stream that needs state across chunks. What it holds back waiting for
    // more (a line feed) is taken out at once, or every chunk ending in a
    // line end would lose it.
    ANSICleaner cleaner;
    QString result = cleaner.feed(text);
    result += cleaner.finish();
    return TerminalBridge::stripSGR(result);
}

void CapturedOutput::append(const QString &text) {
    if (text.isEmpty()) {
        return;
    }
    pending_.push_back(text);
    pendingUnits_ += text.size();
    if (pendingUnits_ > kPendingFactor * capacity_ ||
        (pendingUnits_ > capacity_ / kQuietPendingShare && text.size() < kQuietChunk)) {
        settle();
    }
}

QByteArray CapturedOutput::bytes() {
    settle();
    return kept_.bytes();
}

void CapturedOutput::settle() {
    // Newest first, until what is cleaned fills the record on its own; the
    // chunks before it could only be cut away again.
    std::vector<QByteArray> newest;
    qsizetype gathered = 0;
    while (!pending_.empty() && gathered < capacity_ + kBoundaryContext) {
        const QString text = cleaned(pending_.back());
        pending_.pop_back();
        if (!text.isEmpty()) {
            newest.push_back(text.toUtf8());
            gathered += newest.back().size();
        }
    }
    pending_.clear();
    pendingUnits_ = 0;
    for (auto it = newest.rbegin(); it != newest.rend(); ++it) {
        kept_.append(*it);
    }
}

} // namespace korvane
