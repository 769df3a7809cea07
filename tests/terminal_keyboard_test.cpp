// The keyboard against libvterm's encoder, the oracle: every key with every
// modifier in every keyboard mode, and characters with the modifiers a key
// press carries, through the engine's own modes. Where this terminal sends
// what xterm and shells expect instead, the row says so.
#include "terminal/TerminalEngine.h"
#include "terminal/TerminalKeyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <vterm.h>

using namespace korvane;

namespace {

// libvterm's encoder, told the same modes.
class Oracle {
public:
    explicit Oracle(const std::string &modes) : vt_(vterm_new(24, 80)) {
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(
            vt_,
            [](const char *bytes, size_t size, void *user) { static_cast<std::string *>(user)->append(bytes, size); },
            &out_);
        vterm_state_reset(vterm_obtain_state(vt_), 1);
        vterm_input_write(vt_, modes.data(), modes.size());
        out_.clear();
    }
    ~Oracle() { vterm_free(vt_); }
    Oracle(const Oracle &) = delete;
    Oracle &operator=(const Oracle &) = delete;

    std::string key(VTermKey key, uint8_t modifiers) {
        out_.clear();
        vterm_keyboard_key(vt_, key, static_cast<VTermModifier>(modifiers));
        return out_;
    }
    std::string character(char32_t c, uint8_t modifiers) {
        out_.clear();
        vterm_keyboard_unichar(vt_, c, static_cast<VTermModifier>(modifiers));
        return out_;
    }

private:
    VTerm *vt_;
    std::string out_;
};

class Engine {
public:
    explicit Engine(const std::string &modes) {
        engine_.setHandlers({.output = [this](const char *b, size_t n) { out_.append(b, n); },
                             .title = {},
                             .directory = {},
                             .bell = {},
                             .reply = {}});
        engine_.feed(modes.data(), modes.size());
        out_.clear();
    }
    std::string key(TerminalKey key, uint8_t modifiers) {
        out_.clear();
        engine_.key(key, modifiers);
        return out_;
    }
    std::string character(char32_t c, uint8_t modifiers) {
        out_.clear();
        engine_.character(c, modifiers);
        return out_;
    }

private:
    TerminalEngine engine_{24, 80};
    std::string out_;
};

const char *const kModes[] = {
    "",                           // the defaults
    "\x1b[?1h",                   // application cursor keys
    "\x1b=",                      // application keypad
    "\x1b[20h",                   // newline mode
    "\x1b[?1h\x1b=\x1b[20h",      // all three
    "\x1b[?1h\x1b=\x1b[?1l\x1b>", // set and reset again
};

std::string printable(const std::string &bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

TEST(TerminalKeyboard, EveryKeyInEveryModeAsLibvtermEncodesIt) {
    struct KeyPair {
        TerminalKey ours;
        VTermKey theirs;
    };
    std::vector<KeyPair> keys = {
        {TerminalKey::Enter, VTERM_KEY_ENTER},
        {TerminalKey::Tab, VTERM_KEY_TAB},
        {TerminalKey::Backspace, VTERM_KEY_BACKSPACE},
        {TerminalKey::Escape, VTERM_KEY_ESCAPE},
        {TerminalKey::Up, VTERM_KEY_UP},
        {TerminalKey::Down, VTERM_KEY_DOWN},
        {TerminalKey::Left, VTERM_KEY_LEFT},
        {TerminalKey::Right, VTERM_KEY_RIGHT},
        {TerminalKey::Insert, VTERM_KEY_INS},
        {TerminalKey::Delete, VTERM_KEY_DEL},
        {TerminalKey::Home, VTERM_KEY_HOME},
        {TerminalKey::End, VTERM_KEY_END},
        {TerminalKey::PageUp, VTERM_KEY_PAGEUP},
        {TerminalKey::PageDown, VTERM_KEY_PAGEDOWN},
    };
    // F1 to F12, then the keypad in libvterm's order (0 to 9, *, +, comma,
    // -, period, /, Enter, =), which is ours too.
    for (int i = 0; i < 12; ++i) {
        keys.push_back(
            {static_cast<TerminalKey>(int(TerminalKey::F1) + i), static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + i))});
    }
    for (int i = 0; i <= int(TerminalKey::KeypadEqual) - int(TerminalKey::Keypad0); ++i) {
        keys.push_back(
            {static_cast<TerminalKey>(int(TerminalKey::Keypad0) + i), static_cast<VTermKey>(VTERM_KEY_KP_0 + i)});
    }
    // Shells read no modifier reports on Return, Escape and Backspace: Shift
    // and Ctrl leave them as they are (Ctrl+Backspace is BS, as in xterm),
    // where libvterm sends a CSI u report.
    const auto ownAnswer = [](TerminalKey key, uint8_t modifiers,
                              const std::string &modes) -> std::optional<std::string> {
        if (!(modifiers & (KeyModifier::Shift | KeyModifier::Ctrl))) {
            return std::nullopt;
        }
        const std::string alt = (modifiers & KeyModifier::Alt) ? "\x1b" : "";
        switch (key) {
        case TerminalKey::Enter:
            return modes.find("\x1b[20h") != std::string::npos ? "\r\n" : alt + "\r";
        case TerminalKey::Escape:
            return alt + "\x1b";
        case TerminalKey::Backspace:
            return alt + ((modifiers & KeyModifier::Ctrl) ? "\x08" : "\x7f");
        default:
            return std::nullopt;
        }
    };
    for (const char *modes : kModes) {
        Oracle oracle(modes);
        Engine engine(modes);
        for (const auto &k : keys) {
            for (uint8_t modifiers = 0; modifiers < 8; ++modifiers) {
                const std::string ours = engine.key(k.ours, modifiers);
                const std::optional<std::string> own = ownAnswer(k.ours, modifiers, modes);
                const std::string expected = own ? *own : oracle.key(k.theirs, modifiers);
                EXPECT_EQ(printable(ours), printable(expected))
                    << "key " << int(k.ours) << " modifiers " << int(modifiers) << " modes " << printable(modes)
                    << (own ? " (ours, not libvterm's)" : "");
            }
        }
    }
}

TEST(TerminalKeyboard, CharactersAsLibvtermEncodesThemButTheClassicCtrlChords) {
    constexpr uint8_t kAlt = KeyModifier::Alt;
    constexpr uint8_t kCtrl = KeyModifier::Ctrl;
    const std::string oracleAnswer = "oracle";
    const struct {
        char32_t character;
        uint8_t modifiers;
        std::string sent; // "oracle": what libvterm sends
    } cases[] = {
        {U'a', 0, oracleAnswer},
        {U'\u00e9', 0, oracleAnswer},
        {U'\u4e2d', 0, oracleAnswer},
        {U'a', kAlt, oracleAnswer},
        {U'a', kCtrl, oracleAnswer},
        {U'z', kCtrl | kAlt, oracleAnswer},
        {U' ', kCtrl, oracleAnswer},
        {U'\\', kCtrl, oracleAnswer},
        {U']', kCtrl, oracleAnswer},
        {U'^', kCtrl, oracleAnswer},
        {U'_', kCtrl, oracleAnswer},
        {0x03, 0, oracleAnswer},
        {0x7f, kAlt, oracleAnswer},
        // The bytes shells bind, where libvterm sends CSI u reports.
        {U'i', kCtrl, "\t"},
        {U'j', kCtrl, "\n"},
        {U'm', kCtrl, "\r"},
        {U'[', kCtrl, "\x1b"},
        {U'[', kCtrl | kAlt, "\x1b\x1b"},
        {U'@', kCtrl, std::string(1, '\0')},
        {U'2', kCtrl, std::string(1, '\0')},
        {U'3', kCtrl, "\x1b"},
        {U'4', kCtrl, "\x1c"},
        {U'5', kCtrl, "\x1d"},
        {U'6', kCtrl, "\x1e"},
        {U'7', kCtrl, "\x1f"},
        {U'/', kCtrl, "\x1f"},
        {U'-', kCtrl, "\x1f"},
        {U'8', kCtrl, "\x7f"},
        {U'?', kCtrl, "\x7f"},
        // A Ctrl chord without a control byte sends its character.
        {U'1', kCtrl, "1"},
        {U'.', kCtrl, "."},
        // Alt before a character outside ASCII: ESC and the whole character
        // (libvterm cuts it to one byte).
        {U'\u00e9', kAlt, "\x1b\xc3\xa9"},
    };
    for (const char *modes : kModes) {
        Oracle oracle(modes);
        Engine engine(modes);
        for (const auto &c : cases) {
            const std::string expected = c.sent == oracleAnswer ? oracle.character(c.character, c.modifiers) : c.sent;
            if (c.sent != oracleAnswer) {
                EXPECT_NE(printable(oracle.character(c.character, c.modifiers)), printable(c.sent))
                    << "a row of our own that libvterm agrees with belongs with the others: U+" << std::hex
                    << uint32_t(c.character);
            }
            EXPECT_EQ(printable(engine.character(c.character, c.modifiers)), printable(expected))
                << "U+" << std::hex << uint32_t(c.character) << " modifiers " << int(c.modifiers) << " modes "
                << printable(modes);
        }
    }
}

// Mouse reports in each encoding, as libvterm sends them for a program that
// asked; the encoding a program turned off last does not undo another.
TEST(TerminalKeyboard, MouseAndFocusReportsInEachEncoding) {
    const struct {
        const char *modes;
        std::string sent;
    } cases[] = {
        {"\x1b[?1000h", "\x1b[M \"#\x1b[M#\"#\x1b[M`\"#"},
        {"\x1b[?1000h\x1b[?1006h", "\x1b[<0;2;3M\x1b[<0;2;3m\x1b[<64;2;3M"},
        {"\x1b[?1000h\x1b[?1015h", "\x1b[0;2;3M\x1b[3;2;3M\x1b[64;2;3M"},
        {"\x1b[?1002h\x1b[?1006h\x1b[?1005l", "\x1b[<0;2;3M\x1b[<0;2;3m\x1b[<64;2;3M"},
        {"\x1b[?1004h", "\x1b[I\x1b[O"},
        {"", ""},
    };
    for (const auto &c : cases) {
        TerminalEngine engine(24, 80);
        std::string sent;
        engine.setHandlers({.output = [&](const char *b, size_t n) { sent.append(b, n); },
                            .title = {},
                            .directory = {},
                            .bell = {},
                            .reply = {}});
        engine.feed(c.modes, std::strlen(c.modes));
        engine.mouseMove(2, 1, KeyModifier::None);
        engine.mouseButton(1, true, KeyModifier::None);
        engine.mouseButton(1, false, KeyModifier::None);
        engine.mouseButton(4, true, KeyModifier::None);
        engine.focusChanged(true);
        engine.focusChanged(false);
        EXPECT_EQ(printable(sent), printable(c.sent)) << printable(c.modes);
    }
}
