/*
 * Turns parser events back into bytes. filter() empties the buffer and feeds the parser, which
 * calls the overrides below; they append to the buffer in the order of the events. Only the buffer
 * is cleared between calls, the parser object stays the same.
 */
#include "support/ReferenceInputFilter.h"

#include <algorithm>

namespace korvane::test {

std::string_view ReferenceInputFilter::filter(const char *data, size_t size) {
    kept_.clear();
    parser_.feed(data, size);
    return kept_;
}

void ReferenceInputFilter::printAscii(std::string_view run) {
    kept_ += run;
}

void ReferenceInputFilter::print(char32_t c) {
    if (c < 0x80) {
        kept_ += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9, for example, gives 0xc0 | 0x03 = 0xc3, then 0x80 | 0x29 = 0xa9.
        kept_ += static_cast<char>(0xc0 | (c >> 6));
        kept_ += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        kept_ += static_cast<char>(0xe0 | (c >> 12));
        kept_ += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        kept_ += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        kept_ += static_cast<char>(0xf0 | (c >> 18));
        kept_ += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        kept_ += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        kept_ += static_cast<char>(0x80 | (c & 0x3f));
    }
}

void ReferenceInputFilter::execute(char control) {
    kept_ += control;
}

void ReferenceInputFilter::escape(std::string_view intermediates, char final) {
    kept_ += '\x1b';
    kept_ += intermediates;
    kept_ += final;
}

void ReferenceInputFilter::controlSequence(const vt::ControlSequence &s) {
    if (s.intermediateCount > 1) {
        return;
    }
    // Only a plain REP has its count capped, at the number of cells on the screen: with 24 x 80, a
    // count of 5000 is written as 1920.
    const bool repeat = s.final == 'b' && s.leader == 0 && s.intermediateCount == 0;
    kept_ += "\x1b[";
    if (s.leader) {
        kept_ += s.leader;
    }
    for (int i = 0; i < s.count; ++i) {
        if (i > 0) {
            kept_ += s.hasColonAfter(i - 1) ? ':' : ';';
        }
        // An omitted parameter writes no digits but keeps its separator, so the ones after it hold
        // their positions.
        if (s.value(i) != vt::ControlSequence::kOmitted) {
            kept_ += std::to_string(repeat && i == 0 ? std::min(s.value(i), maxRepeat_) : s.value(i));
        }
    }
    if (s.intermediateCount == 1) {
        kept_ += s.intermediate;
    }
    kept_ += s.final;
}

} // namespace korvane::test
