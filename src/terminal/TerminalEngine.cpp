#include "terminal/TerminalEngine.h"

#include <algorithm>
#include <string>

namespace korvane {

namespace {

TerminalEngine &engineOf(void *user) {
    return *static_cast<TerminalEngine *>(user);
}

CellRect toCellRect(VTermRect rect) {
    return {rect.start_row, rect.end_row, rect.start_col, rect.end_col};
}

TerminalColor toColor(const VTermColor &color) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) {
        return {};
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        return TerminalColor::indexed(color.indexed.idx);
    }
    return TerminalColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

void setFlag(uint16_t &attrs, uint16_t flag, bool on) {
    attrs = on ? static_cast<uint16_t>(attrs | flag) : static_cast<uint16_t>(attrs & ~flag);
}

void setField(uint16_t &attrs, uint16_t mask, int shift, int value) {
    attrs = static_cast<uint16_t>((attrs & ~mask) | ((value << shift) & mask));
}

} // namespace

TerminalEngine::TerminalEngine(int rows, int cols, int scrollbackLimit)
    : screen_(std::max(rows, 1), std::max(cols, kMinColumns), scrollbackLimit),
      inputFilter_(screen_.rows(), screen_.cols()),
      scanner_([this](int number, std::string_view text, bool cut) { handleCommand(number, text, cut); }) {
    static const VTermStateCallbacks callbacks = {
        &TerminalEngine::onPutGlyph,   &TerminalEngine::onMoveCursor,  &TerminalEngine::onScrollRect,
        &TerminalEngine::onMoveRect,   &TerminalEngine::onErase,       &TerminalEngine::onInitPen,
        &TerminalEngine::onSetPenAttr, &TerminalEngine::onSetTermProp, &TerminalEngine::onBell,
        &TerminalEngine::onResize,     &TerminalEngine::onSetLineInfo,
    };
    vt_ = vterm_new(screen_.rows(), screen_.cols());
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &TerminalEngine::onOutput, this);
    state_ = vterm_obtain_state(vt_);
    vterm_state_set_callbacks(state_, &callbacks, this);
    vterm_state_reset(state_, 1);
}

TerminalEngine::~TerminalEngine() {
    vterm_free(vt_);
}

void TerminalEngine::feed(const char *rawData, size_t rawSize) {
    // Sequences libvterm mishandles (device control strings, UTF-8 C1
    // controls, overlong parameter lists, huge counts) never reach it.
    const std::string_view kept = inputFilter_.filter(rawData, rawSize);
    const char *data = kept.data();
    size_t size = kept.size();
    while (size > 0) {
        const EscapeScanner::Result found = scanner_.scan(data, size);
        write(data, found.offset);
        if (found.stop == EscapeScanner::Stop::None) {
            return;
        }
        if (found.stop == EscapeScanner::Stop::Repeat) {
            // Repeating a zero-width character, or nothing, would hang
            // libvterm; such a repeat gets a final byte it ignores instead.
            const char final = lastGlyphZeroWidth_ ? '~' : 'b';
            vterm_input_write(vt_, &final, 1);
        } else if (found.stop == EscapeScanner::Stop::Alignment) {
            // The alignment test fills the screen without changing what a
            // repeat repeats.
            aligning_ = true;
            vterm_input_write(vt_, data + found.offset, 1);
            aligning_ = false;
        } else {
            vterm_input_write(vt_, data + found.offset, 1);
            keepCursorOnScreen();
        }
        data += found.offset + 1;
        size -= found.offset + 1;
    }
}

void TerminalEngine::write(const char *data, size_t size) {
    while (size > 0) {
        const size_t piece = std::min(size, kMaxWrite);
        vterm_input_write(vt_, data, piece);
        data += piece;
        size -= piece;
    }
}

void TerminalEngine::feedWithoutReplies(const char *data, size_t size) {
    const bool previous = dropOutput_;
    dropOutput_ = true;
    feed(data, size);
    dropOutput_ = previous;
}

void TerminalEngine::resize(int rows, int cols) {
    rows = std::max(rows, 1);
    cols = std::max(cols, kMinColumns);
    if (rows != screen_.rows() || cols != screen_.cols()) {
        vterm_set_size(vt_, rows, cols);
        inputFilter_.setScreenSize(rows, cols);
        // libvterm keeps a scrolling region set for the old size, and
        // scrolling one that reaches past the screen corrupts its memory. As
        // other terminals do, a resize resets the region; the cursor stays.
        const TerminalCursor &cursor = screen_.cursor();
        const std::string reset =
            "\x1b[r\x1b[" + std::to_string(cursor.row + 1) + ';' + std::to_string(cursor.col + 1) + 'H';
        vterm_input_write(vt_, reset.data(), reset.size());
    }
}

void TerminalEngine::keepCursorOnScreen() {
    // A position saved before the screen shrank can lie past its edge, and
    // libvterm can report a restored position it then corrects unreported.
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    const int row = std::clamp(pos.row, 0, screen_.rows() - 1);
    const int col = std::clamp(pos.col, 0, screen_.cols() - 1);
    if (row != pos.row || col != pos.col) {
        const std::string move = "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
        vterm_input_write(vt_, move.data(), move.size());
        vterm_state_get_cursorpos(state_, &pos);
    }
    screen_.setCursorPosition(pos.row, pos.col);
}

bool TerminalEngine::bracketedPaste() {
    // libvterm keeps the mode to itself; its encoder shows it by whether the
    // paste opener comes out.
    std::string probe;
    captured_ = &probe;
    vterm_keyboard_start_paste(vt_);
    captured_ = nullptr;
    return !probe.empty();
}

void TerminalEngine::key(VTermKey key, VTermModifier modifiers) {
    vterm_keyboard_key(vt_, key, modifiers);
}

void TerminalEngine::character(uint32_t codepoint, VTermModifier modifiers) {
    vterm_keyboard_unichar(vt_, codepoint, modifiers);
}

void TerminalEngine::paste(std::string_view text) {
    vterm_keyboard_start_paste(vt_);
    if (handlers_.output && !text.empty()) {
        handlers_.output(text.data(), text.size());
    }
    vterm_keyboard_end_paste(vt_);
}

void TerminalEngine::mouseMove(int row, int col, VTermModifier modifiers) {
    vterm_mouse_move(vt_, row, col, modifiers);
}

void TerminalEngine::mouseButton(int button, bool pressed, VTermModifier modifiers) {
    vterm_mouse_button(vt_, button, pressed, modifiers);
}

void TerminalEngine::focusChanged(bool focused) {
    if (focused) {
        vterm_state_focus_in(state_);
    } else {
        vterm_state_focus_out(state_);
    }
}

void TerminalEngine::handleCommand(int number, std::string_view text, bool cut) {
    if (number == 0 || number == 2) {
        // A long title is cut, at a character boundary, rather than lost.
        if (text.size() > kMaxTitleLength) {
            size_t end = kMaxTitleLength;
            while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
                --end;
            }
            text = text.substr(0, end);
        }
        title_.assign(text);
        if (handlers_.title) {
            handlers_.title(title_);
        }
    } else if (number == 7 && handlers_.directory && !cut) {
        // Part of a path is no directory.
        handlers_.directory(std::string(text));
    }
}

int TerminalEngine::onPutGlyph(VTermGlyphInfo *info, VTermPos pos, void *user) {
    if (!engineOf(user).aligning_) {
        engineOf(user).lastGlyphZeroWidth_ = info->width == 0;
    }
    engineOf(user).screen_.putGlyph(pos.row, pos.col, info->chars, info->width, info->protected_cell);
    return 1;
}

int TerminalEngine::onMoveCursor(VTermPos pos, VTermPos, int, void *user) {
    engineOf(user).screen_.setCursorPosition(pos.row, pos.col);
    return 1;
}

int TerminalEngine::onScrollRect(VTermRect rect, int downward, int rightward, void *user) {
    return engineOf(user).screen_.scrollRect(toCellRect(rect), downward, rightward) ? 1 : 0;
}

int TerminalEngine::onMoveRect(VTermRect dest, VTermRect src, void *user) {
    engineOf(user).screen_.moveRect(toCellRect(dest), toCellRect(src));
    return 1;
}

int TerminalEngine::onErase(VTermRect rect, int selective, void *user) {
    engineOf(user).screen_.erase(toCellRect(rect), selective != 0);
    return 1;
}

int TerminalEngine::onInitPen(void *user) {
    engineOf(user).screen_.pen() = TerminalCell{};
    return 1;
}

int TerminalEngine::onSetPenAttr(VTermAttr attr, VTermValue *value, void *user) {
    TerminalCell &pen = engineOf(user).screen_.pen();
    switch (attr) {
    case VTERM_ATTR_BOLD:
        setFlag(pen.attrs, CellAttr::Bold, value->boolean);
        break;
    case VTERM_ATTR_UNDERLINE:
        setField(pen.attrs, CellAttr::UnderlineMask, CellAttr::UnderlineShift, value->number);
        break;
    case VTERM_ATTR_ITALIC:
        setFlag(pen.attrs, CellAttr::Italic, value->boolean);
        break;
    case VTERM_ATTR_BLINK:
        setFlag(pen.attrs, CellAttr::Blink, value->boolean);
        break;
    case VTERM_ATTR_REVERSE:
        setFlag(pen.attrs, CellAttr::Reverse, value->boolean);
        break;
    case VTERM_ATTR_STRIKE:
        setFlag(pen.attrs, CellAttr::Strike, value->boolean);
        break;
    case VTERM_ATTR_FONT:
        setField(pen.attrs, CellAttr::FontMask, CellAttr::FontShift, value->number);
        break;
    case VTERM_ATTR_FOREGROUND:
        pen.fg = toColor(value->color);
        break;
    case VTERM_ATTR_BACKGROUND:
        pen.bg = toColor(value->color);
        break;
    default:
        return 0;
    }
    return 1;
}

int TerminalEngine::onSetTermProp(VTermProp prop, VTermValue *value, void *user) {
    TerminalEngine &engine = engineOf(user);
    TerminalScreen &screen = engine.screen_;
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        screen.setCursorVisible(value->boolean);
        return 1;
    case VTERM_PROP_CURSORBLINK:
        screen.setCursorBlink(value->boolean);
        return 1;
    case VTERM_PROP_ALTSCREEN:
        screen.setAltScreen(value->boolean);
        return 1;
    case VTERM_PROP_REVERSE:
        engine.reverseVideo_ = value->boolean;
        screen.damageAll();
        return 1;
    case VTERM_PROP_CURSORSHAPE:
        screen.setCursorShape(value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? TerminalCursor::Shape::Underline
                              : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? TerminalCursor::Shape::Bar
                                                                                 : TerminalCursor::Shape::Block);
        return 1;
    case VTERM_PROP_MOUSE:
        engine.mouseMode_ = static_cast<MouseMode>(std::clamp(value->number, 0, 3));
        return 1;
    case VTERM_PROP_TITLE:
    case VTERM_PROP_ICONNAME:
        // Read by the escape scanner, which also sees titles split across reads.
        return 1;
    default:
        return 0;
    }
}

int TerminalEngine::onBell(void *user) {
    TerminalEngine &engine = engineOf(user);
    if (engine.handlers_.bell) {
        engine.handlers_.bell();
    }
    return 1;
}

int TerminalEngine::onResize(int rows, int cols, VTermPos *delta, void *user) {
    const int moved = engineOf(user).screen_.resize(rows, cols);
    if (delta) {
        delta->row += moved;
    }
    return 1;
}

int TerminalEngine::onSetLineInfo(int row, const VTermLineInfo *newInfo, const VTermLineInfo *oldInfo, void *user) {
    uint8_t info = 0;
    if (newInfo->doublewidth) {
        info |= LineInfo::DoubleWidth;
    }
    if (newInfo->doubleheight == 1) {
        info |= LineInfo::DoubleHeightTop;
    } else if (newInfo->doubleheight == 2) {
        info |= LineInfo::DoubleHeightBottom;
    }
    const bool changed = newInfo->doublewidth != oldInfo->doublewidth || newInfo->doubleheight != oldInfo->doubleheight;
    engineOf(user).screen_.setLineInfo(row, info, changed && newInfo->doublewidth);
    return 1;
}

void TerminalEngine::onOutput(const char *bytes, size_t size, void *user) {
    TerminalEngine &engine = engineOf(user);
    if (engine.captured_) {
        engine.captured_->append(bytes, size);
        return;
    }
    if (!engine.dropOutput_ && engine.handlers_.output) {
        engine.handlers_.output(bytes, size);
    }
}

} // namespace korvane
