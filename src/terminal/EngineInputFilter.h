#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Removes from program output, across arbitrary chunk boundaries, what
// libvterm 0.1.4 must not see:
// - device control strings (ESC P ... ESC \): libvterm uses them only for
//   status requests (DECRQSS), whose answers go back into the shell as if
//   typed, and it crashes answering an unknown one. An ESC inside the
//   string ends it, as in other terminals, and starts what follows; CAN and
//   SUB cancel it.
// - C1 controls written as UTF-8 (U+0080 to U+009F): libvterm prints them
//   as characters of width -1, which moves its cursor off the screen and
//   lets later commands write outside its tab-stop table.
// - control-sequence parameters past the sixteenth: libvterm stores them
//   past the end of its parameter array. The extra ones are dropped.
class EngineInputFilter {
public:
    // libvterm's parameter array holds this many.
    static constexpr int kMaxParameters = 16;

    // The part of `data` to hand on. It points into `data` or into a buffer
    // of the filter and is valid until the next call.
    std::string_view filter(const char *data, size_t size);

private:
    enum class State { Ground, Lead, Escape, ControlSequence, String, StringEscape };
    void ground(char byte);

    State state_ = State::Ground;
    int separators_ = 0; // in the current control sequence
    std::string kept_;
};

} // namespace korvane
