#pragma once

#include "terminal/vt/StrictUtf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::vt {

// A control sequence as read: CSI, an optional leader ('<', '=', '>' or '?'),
// numeric parameters separated by ';' or ':', intermediates, a final byte.
struct ControlSequence {
    // More parameters than this are dropped; no command needs them.
    static constexpr int kMaxParameters = 16;
    // Larger numbers are cut to this: no screen, mode or colour needs more.
    static constexpr int kMaxValue = 65535;
    static constexpr int kOmitted = -1;

    char leader = 0;
    char intermediate = 0; // the last intermediate byte, 0 when none
    int intermediateCount = 0;
    char final = 0;
    int count = 0; // parameters given (an empty list counts one omitted)
    int32_t values[kMaxParameters] = {};
    // Bit i: parameter i was ended by ':' (the next one is its sub-parameter).
    uint32_t colonAfter = 0;

    int value(int index) const { return index < count ? values[index] : kOmitted; }
    // The parameter, or `fallback` when it is omitted.
    int valueOr(int index, int fallback) const {
        const int v = value(index);
        return v == kOmitted ? fallback : v;
    }
    // A count or position: omitted and 0 both mean 1.
    int atLeastOne(int index) const {
        const int v = value(index);
        return v <= 0 ? 1 : v;
    }
    bool hasColonAfter(int index) const { return index < 32 && (colonAfter >> index) & 1u; }
};

// What the parser reads out of program output. Every default does nothing.
class ParserEvents {
public:
    virtual ~ParserEvents() = default;
    // Printable ASCII (0x20 to 0x7e), as long a run as the input holds.
    virtual void printAscii(std::string_view run) { (void)run; }
    // Any other character, decoded from well-formed UTF-8 (U+FFFD for bytes
    // that are not).
    virtual void print(char32_t codepoint) { (void)codepoint; }
    // A C0 control other than ESC, and DEL.
    virtual void execute(char control) { (void)control; }
    // ESC, up to two intermediates, a final byte.
    virtual void escape(std::string_view intermediates, char final) {
        (void)intermediates;
        (void) final;
    }
    virtual void controlSequence(const ControlSequence &sequence) { (void)sequence; }
    // An operating-system command "number;text" ended by BEL (`bell`) or
    // ST. `text` holds at most kMaxCommandLength bytes; `cut` says it held
    // more.
    virtual void command(int number, std::string_view text, bool cut, bool bell) {
        (void)number;
        (void)text;
        (void)cut;
        (void)bell;
    }
    // A request for a setting (DECRQSS: DCS $ q, the setting, ST). A
    // setting longer than kMaxStatusRequestLength bytes, or holding anything
    // but printable ASCII, arrives empty.
    virtual void statusRequest(std::string_view setting) { (void)setting; }
};

// Splits program output, fed in chunks cut anywhere, into the events above.
// It is also where hostile output stops:
// - device control strings other than a short status request, and the
//   privacy, application and start-of-string strings, are skipped whole and
//   never reach a handler (an ESC inside one ends it and starts what follows;
//   CAN and SUB cancel it);
// - UTF-8 is decoded strictly: overlong forms, surrogates and cut-short or
//   stray bytes each become U+FFFD, and C1 controls written as UTF-8 are
//   dropped, so no 8-bit control can be built from pieces;
// - between ESC and its final byte, controls run where they stand, DEL is
//   nothing, a byte of 0x80 or above abandons the escape, and intermediates
//   before '[', ']' or a string opener are dropped;
// - control sequences keep at most kMaxParameters parameters of at most
//   kMaxValue each, so their size is bounded whatever the input;
// - commands keep at most kMaxCommandLength bytes.
class Parser {
public:
    static constexpr size_t kMaxCommandLength = 4096;
    // No setting a status request may name is longer.
    static constexpr size_t kMaxStatusRequestLength = 8;

    explicit Parser(ParserEvents &events) : events_(events) {}

    void feed(const char *data, size_t size);
    // Forgets a sequence or character cut by the end of the last chunk.
    void reset();

private:
    enum class State : uint8_t {
        Ground,
        Utf8,
        Escape,
        ControlSequence,
        IgnoredSequence,
        Command,
        CommandEscape,
        String,
        StringEscape,
    };

    const char *ground(const char *p, const char *end);
    void startCharacter(unsigned char lead);
    void continueCharacter(unsigned char byte);
    void escape(unsigned char byte);
    void controlSequence(unsigned char byte);
    const char *parameterDigits(const char *p, const char *end);
    void ignoredSequence(unsigned char byte);
    const char *command(const char *p, const char *end);
    void commandEscape(unsigned char byte);
    const char *skipString(const char *p, const char *end);
    void startEscape();
    void startControlSequence();
    void finishCommand(bool bell);
    void finishString();
    // Runs a control met inside a sequence: ESC restarts, CAN and SUB
    // cancel, others run where they stand. False for anything else.
    bool interruptedBy(unsigned char byte);

    ParserEvents &events_;
    State state_ = State::Ground;

    StrictUtf8 utf8_;

    char intermediates_[2] = {};
    int intermediateCount_ = 0;

    ControlSequence sequence_;
    bool inParameter_ = false;

    std::string command_;
    bool commandCut_ = false;

    // The device control string being read, while it may still be a status
    // request: what follows its "P", or nothing once it cannot be one.
    std::string statusRequest_;
    bool maybeStatusRequest_ = false;
    bool statusRequestUnknown_ = false;
};

} // namespace korvane::vt
