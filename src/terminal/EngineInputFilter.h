#pragma once

#include "terminal/vt/StrictUtf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Removes or rewrites in program output, across arbitrary chunk boundaries,
// what libvterm 0.1.4 must not see:
// - device control strings (ESC P ... ESC \): libvterm uses them only for
//   status requests (DECRQSS), whose answers go back into the shell as if
//   typed, and it crashes answering an unknown one. An ESC inside the
//   string ends it, as in other terminals, and starts what follows; CAN and
//   SUB cancel it.
// - C1 controls written as UTF-8 (U+0080 to U+009F): libvterm prints them
//   as characters of width -1, which moves its cursor off the screen and
//   lets later commands write outside its tab-stop table. Its UTF-8 decoder
//   also completes a character across controls and invalid bytes, and
//   accepts overlong forms, so a C1 control can arrive in pieces; the
//   filter hands on only whole, valid characters and turns each invalid
//   sequence into U+FFFD, as Unicode recommends.
// - escape introducers with stray bytes between ESC and the letter: libvterm
//   skips controls, DEL, bytes of 0x80 and above and intermediates there,
//   so ESC 0xa6 P would open a status request behind the checks above. The
//   filter hands on only the plain forms: controls run where they stand,
//   DEL is dropped, a byte of 0x80 or above abandons the escape, and
//   intermediates before [, ] or P (which libvterm ignores) are dropped.
// - control-sequence parameters past the sixteenth: libvterm stores them
//   past the end of its parameter array. The extra ones are dropped.
// - huge numbers in control sequences: no screen, mode or colour needs more
//   than kMaxParameterValue, and libvterm carries out a repeat (CSI n b)
//   n times even with nothing to repeat, so a repeat count is bounded by
//   the screen's cell count.
// A control sequence is handed on whole once its final byte arrives.
class EngineInputFilter {
public:
    // libvterm's parameter array holds this many.
    static constexpr int kMaxParameters = 16;
    static constexpr int kMaxParameterValue = 65535;
    // Longer control sequences hold only junk (16 parameters of at most five
    // digits fit well within); bytes past it are dropped.
    static constexpr size_t kMaxSequenceLength = 256;

    EngineInputFilter(int rows, int cols) { setScreenSize(rows, cols); }
    void setScreenSize(int rows, int cols);

    // The part of `data` to hand on. It points into `data` or into a buffer
    // of the filter and is valid until the next call.
    std::string_view filter(const char *data, size_t size);

private:
    enum class State { Ground, Utf8, Escape, EscapeIntermediate, ControlSequence, String, StringEscape };
    void ground(char byte);
    void startCharacter(unsigned char lead);
    void continueCharacter(char byte);
    void escape(char byte);
    void escapeIntermediate(char byte);
    void controlSequence(char byte);
    void appendParameterDigit(char digit);
    void finishControlSequence(char final);

    State state_ = State::Ground;
    int maxRepeat_ = 1;
    int separators_ = 0;     // in the current control sequence
    size_t digitsStart_ = 0; // of the current number in sequence_, when inDigits_
    bool inDigits_ = false;
    std::string sequence_;  // the control sequence or escape being read
    std::string character_; // the bytes of a UTF-8 character so far
    vt::StrictUtf8 utf8_;
    std::string kept_;
};

} // namespace korvane
