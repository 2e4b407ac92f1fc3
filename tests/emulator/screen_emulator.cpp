/*
 * Feeds a program's output to libvterm and turns the resulting screen into values the tests can
 * compare: glyphs, PC colour numbers, blink and the text cursor. Bytes go in through feed; cell
 * reads one position back, and text and dump are built on it. Cursor visibility and bells arrive
 * by callback and are kept in fields, while the cursor's place is asked of libvterm each time.
 * Positions count from 1 outside and from 0 inside libvterm.
 */
#include "tests/emulator/screen_emulator.h"

#include <array>
#include <cstdio>
#include <vterm.h>

#include "platform/cp437.h"

namespace erkp::testing {

namespace {

// The VGA text palette, as a 24-bit terminal must show the PC's colours.
constexpr std::array<std::array<int, 3>, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// The terminal's 16 colours are in ANSI order, red first; the PC's blue first.
constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Default colours are ruled out first, since they carry a value too, which could equal a palette
// entry. Indexed colours are reordered from ANSI, and 24-bit ones must match a palette entry
// exactly.
int pcColour(const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        const int index = colour.indexed.idx;
        if (index >= 16) return -1;
        // The low three bits pick the hue and bit 3 the bright half: ANSI 9 gives kPcOfAnsi[1] | 8
        // = 12, the PC's light red.
        return kPcOfAnsi[static_cast<std::size_t>(index & 7)] | (index & 8);
    }
    for (std::size_t n = 0; n < kVgaPalette.size(); ++n) {
        const auto& rgb = kVgaPalette[n];
        if (colour.rgb.red == rgb[0] && colour.rgb.green == rgb[1] && colour.rgb.blue == rgb[2])
            return static_cast<int>(n);
    }
    return -1;
}

}  // namespace

struct EmulatorCallbacks {
    static int termProp(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<ScreenEmulator*>(user)->cursorVisible_ = value->boolean != 0;
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<ScreenEmulator*>(user)->bells_;
        return 1;
    }
    // Filled by position: the property callback is the fourth member and the bell the fifth.
    // libvterm keeps the pointer, so the table has to outlive the terminal.
    static constexpr VTermScreenCallbacks kCallbacks = {
        nullptr, nullptr, nullptr, &EmulatorCallbacks::termProp, &EmulatorCallbacks::bell, nullptr, nullptr, nullptr,
    };
};

ScreenEmulator::ScreenEmulator(int rows, int columns)
    : vt_(vterm_new(rows, columns)), screen_(vterm_obtain_screen(vt_)), rows_(rows), columns_(columns) {
    vterm_set_utf8(vt_, 1);
    vterm_screen_set_callbacks(screen_, &EmulatorCallbacks::kCallbacks, this);
    vterm_screen_reset(screen_, 1);
}

// The screen belongs to vt_ and is freed with it.
ScreenEmulator::~ScreenEmulator() { vterm_free(vt_); }

void ScreenEmulator::feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

ScreenEmulator::Cell ScreenEmulator::cell(int row, int column) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    Cell cell;
    // An erased cell holds no character: a blank.
    cell.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
    cell.fg = pcColour(raw.fg);
    cell.bg = pcColour(raw.bg);
    cell.blink = raw.attrs.blink != 0;
    // A second character in the cell, such as a combining accent, counts as extra too.
    cell.extra = raw.attrs.bold || raw.attrs.underline || raw.attrs.italic || raw.attrs.reverse ||
                 raw.attrs.strike || raw.width != 1 || raw.chars[1] != 0;
    return cell;
}

std::string ScreenEmulator::text(int row, int column, int n) const {
    std::string out;
    // Stops at the right edge, so the result may hold fewer than n glyphs.
    for (int c = column; c < column + n && c <= columns_; ++c) platform::appendUtf8(out, cell(row, c).glyph);
    return out;
}

platform::TextCursor ScreenEmulator::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {cursorVisible_, pos.row + 1, pos.col + 1};
}

ScreenEmulator::Cell ScreenEmulator::expected(platform::Cell cell) {
    // Bit 7 is blink, which leaves the background bits 4 to 6: attribute 0x9F gives 15 on 1,
    // blinking.
    return {platform::unicodeOf(cell.ch), cell.attr & 0x0F, (cell.attr >> 4) & 0x07, (cell.attr & 0x80) != 0, false};
}

std::string ScreenEmulator::describe(const Cell& cell) {
    std::string glyph;
    platform::appendUtf8(glyph, cell.glyph);
    char text[96];
    std::snprintf(text, sizeof text, "'%s' U+%04X %d on %d%s%s", glyph.c_str(), static_cast<unsigned>(cell.glyph),
                  cell.fg, cell.bg, cell.blink ? " blinking" : "", cell.extra ? " with extra attributes" : "");
    return text;
}

std::string ScreenEmulator::dump() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        out += text(r, 1, columns_);
        out += '\n';
    }
    return out;
}

}  // namespace erkp::testing
