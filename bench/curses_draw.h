// The program's frames drawn by ncurses, for erkp_curses_replay and the
// render-time benchmark: every cell put with one mvadd_wch into the window,
// as a curses program that keeps the whole screen in its window would draw
// it, and then one refresh a frame.
#pragma once

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cstdint>

#include "platform/cp437.h"
#include "platform/text_mode.h"

namespace erkp::bench::curses_draw {

// The PC orders its colours blue-green-red from bit 0, curses red-green-blue.
inline short colourOf(int pc) { return static_cast<short>(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8)); }

inline short pairOf(std::uint8_t attr) { return static_cast<short>(1 + (attr & 0x0F) * 8 + ((attr >> 4) & 0x07)); }

// The terminal's modes and a colour pair for each of the PC's attributes.
inline void start() {
    raw();
    noecho();
    nonl();
    start_color();
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            init_pair(pairOf(static_cast<std::uint8_t>(bg << 4 | fg)), colourOf(fg), colourOf(bg));
}

// The frame into the window, not yet on the terminal.
inline void put(const platform::TextBuffer& cells, const platform::TextCursor& cursor) {
    for (int row = 1; row <= platform::kRows; ++row) {
        for (int column = 1; column <= platform::kColumns; ++column) {
            const platform::Cell cell = cells[platform::cellIndex(row, column)];
            const wchar_t glyph[2] = {static_cast<wchar_t>(platform::unicodeOf(cell.ch)), 0};
            cchar_t c;
            setcchar(&c, glyph, (cell.attr & 0x80) ? A_BLINK : A_NORMAL, pairOf(cell.attr), nullptr);
            mvadd_wch(row - 1, column - 1, &c);
        }
    }
    curs_set(cursor.visible ? 1 : 0);
    // A hidden cursor may stay wherever the drawing leaves it.
    leaveok(stdscr, cursor.visible ? FALSE : TRUE);
    if (cursor.visible) move(cursor.row - 1, cursor.column - 1);
}

}  // namespace erkp::bench::curses_draw
