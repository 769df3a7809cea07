#pragma once

#include "terminal/vt/VtParser.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::test {

// What the differential test's reference, libvterm 0.1.4, reads of program
// output: the output as our own parser reads it, written out again in plain
// forms. So the reference meets the parser's hardening rules (strict UTF-8,
// no C1 controls, no device control or other strings, bounded parameters)
// without a second copy of them, and nothing libvterm mishandles reaches it
// (it answers status requests inside device control strings, prints C1
// controls as characters of width -1, overruns its parameter array, and
// repeats REP's count even with nothing to repeat). Commands (titles,
// directories) change no cell and are left out, as are control sequences
// with more than one intermediate, which our engine ignores.
class ReferenceInputFilter : private vt::ParserEvents {
public:
    ReferenceInputFilter(int rows, int cols) : parser_(*this) { setScreenSize(rows, cols); }
    void setScreenSize(int rows, int cols) { maxRepeat_ = rows * cols; }

    // What to hand on for `data`; valid until the next call.
    std::string_view filter(const char *data, size_t size);

private:
    void printAscii(std::string_view run) override;
    void print(char32_t codepoint) override;
    void execute(char control) override;
    void escape(std::string_view intermediates, char final) override;
    void controlSequence(const vt::ControlSequence &sequence) override;

    vt::Parser parser_;
    int maxRepeat_ = 1;
    std::string kept_;
};

} // namespace korvane::test
